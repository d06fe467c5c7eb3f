#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct Exiv2Blocks;

Q_DECLARE_LOGGING_CATEGORY(lcExiv2)

// The metadata exiv2 finds in a file's bytes, copied into Qt types, so that exiv2 stays inside
// this class on the reading side. Every exiv2 call is guarded: a crafted block gives missing
// entries, never an exception. exiv2 only ever sees bytes in memory, never a path, so nothing
// it is given can make it open a file or reach the network.
class Exiv2Metadata
{
public:
    // EXIF of the first image (groups Image, Photo and GPSInfo), IPTC, XMP and the ICC profile
    // of the image file held in `bytes` (already bounded, see ImageContainer).
    // A JPEG's extended XMP (ImageContainer::Walk::extendedXmp) joins its XMP where the main
    // packet names it.
    static Exiv2Metadata read(const QByteArray &bytes,
                              const QHash<QByteArray, QByteArray> &extendedXmp = {});

    // Sends exiv2's log to the "brushveil.exiv2" category and makes XMP parsing safe across
    // threads. Idempotent; read() calls it.
    static void initialize();

    // True when exiv2 opened the file and read its metadata.
    bool isRead() const { return m_read; }

    // EXIF entries by exiv2 key, e.g. "Exif.Photo.FocalLength".
    bool hasExif(const QString &key) const { return m_exif.contains(key); }
    // One component as a number; nothing when absent, not numeric or not finite (n/0).
    std::optional<double> exifNumber(const QString &key, int index = 0) const;
    // All components; empty when absent or when any component is not finite.
    QList<double> exifNumbers(const QString &key) const;
    // A text entry, trailing blanks and NULs removed.
    std::optional<QString> exifText(const QString &key) const;

    QStringList iptcTexts(const QString &key) const { return m_iptc.value(key); }
    // For language alternatives the default language's text.
    std::optional<QString> xmpText(const QString &key) const;
    const QByteArray &iccProfile() const { return m_icc; }
    // The blocks as exiv2 parsed them, for the export (MetadataTransfer); null when none.
    const std::shared_ptr<const Exiv2Blocks> &blocks() const { return m_blocks; }
    // What could only partly be read.
    const QStringList &warnings() const { return m_warnings; }

private:
    struct Entry
    {
        QList<double> numbers;
        std::optional<QString> text;
    };
    QHash<QString, Entry> m_exif;
    QHash<QString, QStringList> m_iptc;
    QHash<QString, QString> m_xmp;
    QByteArray m_icc;
    std::shared_ptr<const Exiv2Blocks> m_blocks;
    QStringList m_warnings;
    bool m_read = false;
};
