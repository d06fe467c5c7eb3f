#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Colour profiles made with LittleCMS for the tests, independent of the program's rebuild.
namespace TestProfiles {

enum class Gamut
{
    DisplayP3, // P3 primaries, D65, the sRGB tone curve (parametric)
    AdobeRgb,  // Adobe RGB (1998) primaries, D65, gamma 563/256
};

QByteArray rgb(Gamut gamut, const QString &description);

// An RGB profile of some 220 KB: sRGB with a 33-point A2B0 table that bends the colours a little.
QByteArray withLargeTable();

// A printer (output class) RGB profile whose colour table happens to hold the bytes of a JPEG
// start marker, FF D8 FF E0, and nothing that decodes.
QByteArray printerWithMarkerInTable();

// An RGB profile whose 17-point A2B0 table values are the bytes of `payload`, in order.
QByteArray withTableHolding(const QByteArray &payload);

// `profile` with a private tag of signature `signature` that holds `payload` as it is.
QByteArray withPrivateTag(const QByteArray &profile, const QByteArray &signature,
                          const QByteArray &payload);

// The tag signatures of a profile, as four-letter texts.
QList<QByteArray> tagSignatures(const QByteArray &profile);

// The largest CIEDE2000 difference between the Lab colours two profiles give to the same RGB
// values (a grid over the cube, perceptual intent, absolute to D50); -1 when either cannot be
// opened.
double maxDeltaE2000(const QByteArray &a, const QByteArray &b);

} // namespace TestProfiles
