#pragma once

// The phone and camera files the decoder benchmarks read, made from one picture with the tests'
// own fixtures, each beside the library's own tool that decodes it as the peer (heif-convert
// into y4m, djxl into PPM, dcraw_emu with the camera's white balance, 16-bit, the sRGB curve).
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include "PhotoCodecFixtures.h"

namespace PhotoCodecCases {

struct Case
{
    const char *name;
    QString file;
    QString peer;
    QStringList peerArguments;
};

inline bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A sensor's mosaic of the picture: 14-bit readings under a daylight-like cast that the
// camera's white balance takes out.
inline QByteArray dngOf(const QImage &picture)
{
    const float neutral[3] = {0.55f, 1.0f, 0.7f};
    const auto site = [&](int x, int y, int c) {
        const QRgb p = picture.pixel(x, y);
        const int value = c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
        // Back to linear light, then the cast, at 14 bits.
        const double linear = std::pow(value / 255.0, 2.2);
        return quint16(std::lround(linear * neutral[c] * 16000));
    };
    return PhotoCodecFixtures::dng(picture.size(), site, neutral);
}

// HEIC (turned by its container, with EXIF), AVIF, JPEG XL (when cjxl is installed) and DNG
// of `picture` in `dir`; the peers write beside them.
inline std::vector<Case> make(const QImage &picture, const QTemporaryDir &dir)
{
    std::vector<Case> cases;
    const QString heic = dir.filePath(QStringLiteral("photo.heic"));
    const QString avif = dir.filePath(QStringLiteral("photo.avif"));
    const QString jxl = dir.filePath(QStringLiteral("photo.jxl"));
    const QString dng = dir.filePath(QStringLiteral("photo.dng"));
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    const QString out = dir.filePath(QStringLiteral("peer"));
    const QByteArray exif = PhotoCodecFixtures::exif("PhoneMaker", 6);
    if (save(heic, PhotoCodecFixtures::heif(picture, false, 6, exif, {})))
        cases.push_back(
            {"HEIC", heic, QStringLiteral("heif-convert"), {heic, out + QStringLiteral(".y4m")}});
    if (save(avif, PhotoCodecFixtures::heif(picture, true, 1, exif, {})))
        cases.push_back(
            {"AVIF", avif, QStringLiteral("heif-convert"), {avif, out + QStringLiteral(".y4m")}});
    const QString cjxl = QStandardPaths::findExecutable(QStringLiteral("cjxl"));
    if (!cjxl.isEmpty() && picture.save(png) &&
        QProcess::execute(cjxl, {png, jxl, QStringLiteral("--quiet")}) == 0)
        cases.push_back({"JPEG XL",
                         jxl,
                         QStringLiteral("djxl"),
                         {jxl, out + QStringLiteral(".ppm"), QStringLiteral("--quiet")}});
    if (save(dng, dngOf(picture)))
        cases.push_back({"DNG",
                         dng,
                         QStringLiteral("dcraw_emu"),
                         {QStringLiteral("-w"), QStringLiteral("-6"), QStringLiteral("-g"),
                          QStringLiteral("2.4"), QStringLiteral("12.92"), QStringLiteral("-Z"),
                          out + QStringLiteral(".ppm"), dng}});
    return cases;
}

} // namespace PhotoCodecCases
