/*
 * Keeps one fixed table of formats and answers lookups by walking it. The list functions flatten
 * its rows afresh on each call, and the suffix check and the dialog patterns are built on the
 * flattened extensions, so a new row reaches them all without further edits.
 */
#include "imagefiles/ReadableFormats.h"

#include <QFileInfo>

namespace ReadableFormats {

const QList<Entry> &all()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid until
    // the program's static objects are destroyed.
    static const QList<Entry> table = {
        {RasterFormat::JPEG, {"jpg", "jpeg", "jpe", "jfif"}, {"image/jpeg"}},
        {RasterFormat::PNG, {"png"}, {"image/png"}},
        {RasterFormat::TIFF, {"tif", "tiff"}, {"image/tiff"}},
        {RasterFormat::BMP, {"bmp"}, {"image/bmp"}},
        {RasterFormat::GIF, {"gif"}, {"image/gif"}},
        {RasterFormat::WebP, {"webp"}, {"image/webp"}},
        {RasterFormat::HEIF, {"heic", "heif", "hif"}, {"image/heif", "image/heic"}},
        {RasterFormat::AVIF, {"avif"}, {"image/avif"}},
        {RasterFormat::JXL, {"jxl"}, {"image/jxl"}},
        // The raw formats LibRaw develops, by the names cameras give them.
        {RasterFormat::CameraRaw,
         {"dng", "nef", "nrw", "cr2", "cr3", "crw", "arw", "srf", "sr2", "raf", "orf", "rw2", "pef",
          "mrw", "dcr", "kdc", "x3f"},
         {"image/x-adobe-dng", "image/x-nikon-nef", "image/x-nikon-nrw", "image/x-canon-cr2",
          "image/x-canon-cr3", "image/x-canon-crw", "image/x-sony-arw", "image/x-sony-srf",
          "image/x-sony-sr2", "image/x-fuji-raf", "image/x-olympus-orf", "image/x-panasonic-rw2",
          "image/x-pentax-pef", "image/x-minolta-mrw", "image/x-kodak-dcr", "image/x-kodak-kdc",
          "image/x-sigma-x3f"}},
    };
    return table;
}

QStringList extensions()
{
    QStringList result;
    for (const Entry &entry : all())
        result << entry.extensions;
    return result;
}

QStringList mimeTypes()
{
    QStringList result;
    for (const Entry &entry : all())
        result << entry.mimeTypes;
    return result;
}

bool hasReadableExtension(const QString &path)
{
    // Only the part after the last dot counts: "a.b.JPG" gives "jpg". Lowering it matters because
    // the lookup below is case-sensitive and the table is lower case.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return !suffix.isEmpty() && extensions().contains(suffix);
}

QString usualExtension(RasterFormat format)
{
    // The order within a row matters here, and a row needs at least one extension, since first()
    // requires a non-empty list. A format without a row gives a null string.
    for (const Entry &entry : all())
        if (entry.format == format)
            return entry.extensions.first();
    return {};
}

QString namePatterns()
{
    QStringList patterns;
    for (const QString &extension : extensions())
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return patterns.join(QLatin1Char(' '));
}

} // namespace ReadableFormats
