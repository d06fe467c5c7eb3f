#pragma once

#include "imagefiles/Exiv2Metadata.h"
#include "imagefiles/ImageContainer.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageProblem.h"
#include "imagefiles/JpegRowDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

// One reading of an image file, shared by everything that needs the file: the path is opened
// once (a regular file only), read whole, told apart by its signature (raster formats only),
// its blocks bounded (ImageContainer) and its properties and metadata parsed once. Pixels are
// decoded from the same bytes, as often as needed, never from the path again. Immutable, so
// one reading may be handed from the editor to an export on another thread.
class ImageSource
{
public:
    // Nothing when the file cannot be read or is not a raster image, with the reason in
    // *problem. A damaged picture still opens (its header and metadata are known); decoding
    // it then says what is wrong.
    static std::shared_ptr<const ImageSource> open(const QString &path,
                                                   ImageProblem *problem = nullptr);
    // The same for bytes already in memory; `path` only names them in messages.
    static std::shared_ptr<const ImageSource>
    fromBytes(const QByteArray &bytes, const QString &path, ImageProblem *problem = nullptr);
    // The format a file's first bytes (or all of them) tell, as a reading takes it; nothing
    // for content that is no photo.
    static std::optional<RasterFormat> formatOf(const QByteArray &bytes);

    const QString &path() const { return m_path; }
    QString displayName() const; // "“IMG_1.JPG”"
    RasterFormat format() const { return m_format; }
    qint64 byteSize() const { return m_bytes.size(); }
    QSize storedSize() const { return m_storedSize; }     // the first image, as stored
    QSize lastPageSize() const { return m_lastPageSize; } // the last page with a positive size
    QImage::Format decodedFormat() const { return m_decodedFormat; }
    int orientation() const { return m_orientation; } // 1..8, 1 when the file states none
    QSize uprightSize() const;                        // as shown: turned for 5..8
    const QVariantMap &properties() const { return m_properties; }
    const Exiv2Metadata &metadata() const { return m_metadata; }
    // Blocks left out or only partly read while reading, one line each.
    const QStringList &warnings() const { return m_warnings; }
    // What a pixel decoder reads (the file without its text and oversized blocks), and
    // whether the picture can be decoded from it completely: not damaged, with image data
    // that reaches the end marker.
    const SplicedBytes &decoderBytes() const { return m_walk.forDecoder; }
    bool decodesCompletely() const
    {
        return m_walk.damage.isEmpty() && m_walk.hasImageData && !m_walk.endsEarly;
    }

    // The export this photo will get, for the memory budget (to be refined by the caller).
    ImageLimits::Work exportWork() const;
    // Admitted when editing the photo and exporting it fits the memory that is free.
    ImageLimits::Check admitForEditing() const;
    // Admits `neededBytes` of work ("exporting it", "reading it as a mask"): refused when it
    // does not fit the memory free or when the file cannot hold the picture it states.
    ImageLimits::Check admit(qint64 neededBytes, const QString &what) const;
    // Why the picture this file states cannot be believed (ImageLimits::implausibility);
    // nothing decodes such a picture.
    const std::optional<ImageProblem> &implausibility() const { return m_implausible; }

    // What a file that ends early costs the picture.
    struct Shortfall
    {
        int missingRows = 0;     // rows at the bottom of the stored picture left flat grey
        int rows = 0;            // of this many
        bool lessDetail = false; // a progressive picture without its last scans
    };

    struct Decoded
    {
        QImage image;                       // null when nothing could be decoded
        QStringList warnings;               // a part that could not be decoded, named
        ImageProblem problem;               // why nothing was decoded
        std::optional<Shortfall> shortfall; // set when the file ends early
        // Set when the decoder made up data that was damaged or missing (named in warnings).
        std::optional<JpegRowDecoder::Warnings> damage;
    };
    // The first image upright (the file's orientation applied).
    Decoded decode() const;
    // The first image as stored, unturned.
    Decoded decodeStored() const;
    // Upright at `uprightSize`, scaled while decoding where the format can (decodesScaled()).
    Decoded decodeScaled(QSize uprightSize) const;
    bool decodesScaled() const { return m_format == RasterFormat::JPEG; }

private:
    ImageSource() = default;
    Decoded decodeImpl(bool upright, QSize storedTarget) const;

    QString m_path;
    QByteArray m_bytes;
    RasterFormat m_format = RasterFormat::JPEG;
    ImageContainer::Walk m_walk;
    QSize m_storedSize;
    QSize m_lastPageSize;
    QImage::Format m_decodedFormat = QImage::Format_Invalid;
    qint64 m_decodingBytes = 0; // a decoder of its own at its busiest, its picture included
    int m_orientation = 1;
    QVariantMap m_properties;
    Exiv2Metadata m_metadata;
    QStringList m_warnings;
    std::optional<ImageProblem> m_implausible;
};
