#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// Test photos made on the spot: Qt encodes the pixels, exiv2 adds the metadata.
// Every writer returns false (and leaves a qWarning) when the file could not be made;
// the folder of the path must exist.
namespace TestPhotos {

// Metadata to put into a file. Unset fields are not written.
struct Metadata
{
    std::optional<int> orientation;   // Exif.Image.Orientation, 1..8 (any value is written as is)
    QString make, model, software;    // IFD0 texts
    std::optional<double> dpiX, dpiY; // dots per inch: EXIF entries and the format's own header

    std::optional<double> focalLength;  // mm
    std::optional<double> exposureBias; // EV, may be negative
    QList<int> isoSpeedRatings;
    std::optional<int> exposureProgram, meteringMode, lightSource, sensingMethod;
    std::optional<int> sceneCaptureType, colorSpace, flash, rating;
    std::optional<double> digitalZoomRatio;
    QString userComment;
    QString lensModel;
    std::optional<QSize> exifPixelDimensions; // Exif.Photo.PixelXDimension / PixelYDimension

    std::optional<double> latitude, longitude; // signed decimal degrees (south, west negative)
    std::optional<double> altitude;            // metres, negative below sea level

    QStringList keywords;        // Iptc.Application2.Keywords, one entry each
    QMap<QString, QString> xmp;  // exiv2 keys, e.g. {"Xmp.dc.title", "Harbour"}
    QMap<QString, QString> iptc; // exiv2 keys, e.g. {"Iptc.Application2.City", "Brest"}
    QByteArray iccProfile;       // embedded as given (see iccProfileNamed)
    bool exifThumbnail = false;  // a small JPEG thumbnail of the pixels in IFD1

    bool isEmpty() const;
};

// A picture that looks different under each of the eight EXIF orientations: four quadrants,
// red top-left, green top-right, blue bottom-left, yellow bottom-right.
QImage pattern(QSize size, QImage::Format format = QImage::Format_RGB32);

// The stored pixels of a camera that saw `upright` and records `orientation` (1..8):
// a viewer that applies the orientation shows `upright` again.
QImage toStoredLayout(const QImage &upright, int orientation);

// True when `image` shows the pattern the right way round (tolerant of JPEG loss and scaling;
// a grey image is compared with the pattern's grey rendering).
// `why` gets the first quadrant that did not match.
bool looksUpright(const QImage &image, QString *why = nullptr);

// An sRGB ICC profile whose description tag is `description`.
QByteArray iccProfileNamed(const QString &description);

// Adds `metadata` to an existing JPEG, TIFF or PNG with exiv2.
bool addMetadata(const QString &path, const Metadata &metadata);

bool writeJpeg(const QString &path, const QImage &pixels, const Metadata &metadata = {},
               int quality = 90);
bool writeTiff(const QString &path, const QImage &pixels, const Metadata &metadata = {});
bool writePng(const QString &path, const QImage &pixels, const Metadata &metadata = {});

// A JPEG of the pattern as a camera stores it for `orientation`, with that orientation entry.
// `uprightSize` is the size a viewer shows.
bool writeOrientedJpeg(const QString &path, QSize uprightSize, int orientation,
                       const Metadata &metadata = {});

// A one-component (grey) JPEG of the pattern's brightness.
bool writeGreyJpeg(const QString &path, QSize size, const Metadata &metadata = {});
// A 16-bit-per-channel PNG of the pattern (grey = one 16-bit channel).
bool write16BitPng(const QString &path, QSize size, bool grey = false);
// A four-component (CMYK, Adobe inverted) JPEG of the pattern.
bool writeCmykJpeg(const QString &path, QSize size);
// An uncompressed CMYK TIFF of the pattern.
bool writeCmykTiff(const QString &path, QSize size);
// An uncompressed RGB TIFF with one page per size, in order.
bool writeMultiPageTiff(const QString &path, const QList<QSize> &pages);

// JPEGs of good pixels whose EXIF block is hostile.
enum class CraftedExif
{
    LoopingOffsets,   // IFDs that point at themselves, counts and offsets far beyond the block
    ZeroDenominators, // well formed, but every rational is n/0
    Truncated,        // an IFD that claims more entries than the block holds
    Garbage,          // random bytes after a valid TIFF header
};
bool writeCraftedExifJpeg(const QString &path, QSize size, CraftedExif kind);

// A small PNG whose header states `statedSize` (a decompression bomb when large), its image
// data `dataBytes` long where given (HandMadeFiles::pngStatingSize).
bool writeBombPng(const QString &path, QSize statedSize, qsizetype dataBytes = 0);

} // namespace TestPhotos
