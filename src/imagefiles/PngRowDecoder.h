#pragma once

#include "imagefiles/JpegRowDecoder.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

// A PNG of any layout decoded through libpng into the form, colour table and colour space Qt's
// reader gives it in, with the same values: the form is the one Qt's reader makes of the
// file's header chunks alone, and libpng is set up as Qt's reader sets it up for that form.
// What libpng warns of or fails on is kept and named, and the rows it could not decode are
// made up (zeros) rather than lost with the rest. A picture not interlaced is decoded row by
// row, holding libpng's two rows whatever its size; an interlaced one, whose passes each span
// the whole picture, through a window of up to 128 MB of rows, the file decoded anew for each.
class PngRowDecoder
{
public:
    PngRowDecoder();
    ~PngRowDecoder();
    PngRowDecoder(const PngRowDecoder &) = delete;
    PngRowDecoder &operator=(const PngRowDecoder &) = delete;

    // The bytes of rows an interlaced picture is decoded into at a time; 0: the usual.
    static void setInterlacedWindowForTesting(size_t bytes);

    // Reads the header chunks; false when libpng refuses them or Qt's reader would give a form
    // this decoder does not make (errorString() says why). `png` must outlive the decoder.
    bool start(const QByteArray &png);
    QSize size() const { return m_size; }
    bool interlaced() const { return m_interlaced; }
    QImage::Format format() const { return m_form.format(); }
    bool hasAlpha() const { return m_form.hasAlphaChannel(); }

    // The next `count` rows in format() (each its bytes per line for the width); false past
    // the last row. Rows libpng could not decode come out as zeros and
    // are named in warnings().
    bool readRows(uchar *const *rows, int count);
    // The whole picture as Qt's reader gives it (colour table, colour space, density), from the
    // next row on: call it instead of readRows(). Null only when memory runs out.
    QImage readWhole();
    // An empty picture of the form, with the colour table and the colour space, to wrap rows in.
    const QImage &form() const { return m_form; }
    QString errorString() const { return m_error; }
    // What reading rows holds beside libpng's own rows: an interlaced picture's window.
    qint64 heldBytes() const;
    // Whether libpng failed before any row (or any pass) was decoded: nothing but made-up rows.
    bool decodedNothing() const;

    // What libpng warned of or failed on so far, the kinds as a JPEG's.
    std::optional<JpegRowDecoder::Warnings> warnings() const;
    // The same said for a user about the file `displayName`; empty when nothing.
    QString damageWarning(const QString &displayName) const;

private:
    bool readInterlaced(uchar *const *rows, int count, size_t rowBytes);

    struct State;
    std::unique_ptr<State> m_state;
    QImage m_form; // 1 x 1, as Qt's reader gives the file's header chunks
    QSize m_size;
    bool m_interlaced = false;
    QString m_error;
};
