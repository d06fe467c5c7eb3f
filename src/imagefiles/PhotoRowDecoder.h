#pragma once

#include "imagefiles/JpegRowDecoder.h"
#include "imagefiles/PngRowDecoder.h"
#include "imagefiles/TiffRowReader.h"

#include <QByteArray>
#include <QColorSpace>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class ImageSource;

// A photo decoded row by row into the caller's buffers, 4 bytes a pixel, with the values its
// whole-picture reading gives: a grey or colour JPEG (JpegRowDecoder), a PNG of any layout
// (PngRowDecoder, its rows converted as Qt converts the whole picture), or a TIFF of the plain
// layouts TiffRowReader takes. Anything else is read whole. The rows come in the form the pipeline
// composes (RGB32: blue, green, red, 0xff in memory; ARGB32 premultiplied for a photo with alpha)
// or, where nothing is composed, in the whole reading's own form.
class PhotoRowDecoder
{
public:
    // Whether start() would take the photo (reads the header and the chunks only). With
    // `composed` false, the rows are the whole reading as it is decoded, grey made colour (what
    // is written when nothing is composed), which only a reading of 4 bytes a pixel has.
    static bool takes(const ImageSource &source, bool composed = true);
    // How an export takes the photo: composed rows with a mask; without one, rows as decoded,
    // or composed where the output keeps only opaque 8-bit colour (`opaqueOutput`, a JPEG)
    // and the photo is opaque, its encoder converting any other form to the same; else whole.
    enum class Rows
    {
        Whole,
        Composed,
        AsDecoded
    };
    static Rows rowsFor(const ImageSource &source, bool masked, bool opaqueOutput);

    // False when the photo is not one of those (errorString() may say why). `source` must
    // outlive the decoder.
    bool start(const ImageSource &source, bool composed = true);
    // RGB32, ARGB32 premultiplied or (not composed) ARGB32.
    QImage::Format rowFormat() const { return m_rowFormat; }
    QSize size() const { return m_size; }
    const QByteArray &iccProfile() const;
    // The colour space the whole reading carries.
    QColorSpace colorSpace() const;
    bool hasAlpha() const { return m_rowFormat != QImage::Format_RGB32; }
    // Whether some pixel is not opaque: the picture is decoded a first time for it, row by row.
    bool translucent() const;
    // Decodes the next `count` rows into rows[0..count), each width x 4 bytes; false on an
    // error (the rows are then undefined) or when the rows run past the end.
    bool readRows(uchar *const *rows, int count);
    QString errorString() const { return m_error.isEmpty() ? m_jpeg.errorString() : m_error; }
    // What the decoder holds beside the caller's rows, once started (ImageLimits::Work).
    qint64 heldBytes() const;
    // What the decoder worked around, said for a user; empty when nothing.
    QString damageWarning(const QString &displayName) const;

private:
    enum class Kind
    {
        Jpeg,
        Png,
        Tiff
    } m_kind = Kind::Jpeg;
    JpegRowDecoder m_jpeg;
    PngRowDecoder m_png;
    TiffRowReader m_tiffRows;
    QByteArray m_bytes; // the PNG or TIFF, joined
    QSize m_size;
    QImage::Format m_rowFormat = QImage::Format_RGB32;
    bool m_grey = false; // a grey PNG, made colour as the whole reading is
    bool m_composed = true;
    std::vector<uchar> m_scratch; // a PNG's rows in their decoded form
    int m_row = 0;
    QString m_error;
};
