#pragma once

#include "imagefiles/JpegRowDecoder.h"
#include "imagefiles/PlainPngMask.h"
#include "imagefiles/TiffRowReader.h"

#include <QByteArray>
#include <QSize>
#include <QString>

class ImageSource;

// A photo decoded row by row into the caller's buffers in the pipeline's form (RGB32: blue,
// green, red, 0xff in memory), with the values its whole-picture reading gives: a grey or
// colour JPEG (JpegRowDecoder), an opaque 8-bit grey or colour PNG of the plain layout that
// states nothing of its colours (PlainPngMask::RowReader), or a TIFF of the plain layouts
// TiffRowReader takes. Anything else is read whole.
class PhotoRowDecoder
{
public:
    // Whether start() would take the photo (reads the header and the chunks only).
    static bool takes(const ImageSource &source);

    // False when the photo is not one of those (errorString() may say why). `source` must
    // outlive the decoder.
    bool start(const ImageSource &source);
    QSize size() const { return m_size; }
    const QByteArray &iccProfile() const;
    // Decodes the next `count` rows into rows[0..count), each width x 4 bytes; false on an
    // error (the rows are then undefined) or when the rows run past the end.
    bool readRows(uchar *const *rows, int count);
    QString errorString() const { return m_error.isEmpty() ? m_jpeg.errorString() : m_error; }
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
    PlainPngMask::RowReader m_pngRows;
    TiffRowReader m_tiffRows;
    QByteArray m_bytes; // the PNG or TIFF, joined
    QSize m_size;
    int m_row = 0;
    QString m_error;
};
