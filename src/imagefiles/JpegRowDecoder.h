#pragma once

#include "imagefiles/SplicedBytes.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

// A JPEG decoded row by row through libjpeg-turbo into the caller's buffers, with the settings
// Qt's reader uses, so the rows hold the very values its decode gives (RGB32: blue, green, red,
// 0xff in memory). Grey and colour pictures are taken; CMYK is left to Qt's reader. The input
// is read piece by piece from the spliced bytes, never joined into one copy; a file that ends
// early reads as if its end marker followed (as Qt's reader does).
class JpegRowDecoder
{
public:
    JpegRowDecoder();
    ~JpegRowDecoder();
    JpegRowDecoder(const JpegRowDecoder &) = delete;
    JpegRowDecoder &operator=(const JpegRowDecoder &) = delete;

    // Whether start() would take these bytes (reads the header only).
    static bool takes(const SplicedBytes &bytes);

    // Reads the header and starts decoding; false when the picture cannot be decoded here
    // (errorString() says why). `bytes` must outlive the decoder.
    bool start(const SplicedBytes &bytes);
    QSize size() const { return m_size; }
    // The ICC profile the file carries, as Qt's reader takes it; empty when none.
    const QByteArray &iccProfile() const { return m_icc; }
    // The density of the JFIF header as Qt's reader gives it; null when it states no unit.
    QPoint dotsPerMeter() const { return m_dotsPerMeter; }
    int nextRow() const;

    // Decodes the next `count` rows into rows[0..count), each width x 4 bytes; false on an
    // error (the rows are then undefined) or when the rows run past the end.
    bool readRows(uchar *const *rows, int count);
    QString errorString() const { return m_error; }

    // What the decoder worked around so far: damaged or missing data it filled in.
    struct Warnings
    {
        enum class Kind
        {
            DataStopsEarly, // the rest of the picture is made up
            DamagedData,    // some blocks are made up
            OddHeader,      // a header was damaged or unusual
        };
        Kind kind;     // of the first
        QString first; // libjpeg's words
        int count = 0;
    };
    std::optional<Warnings> warnings() const;
    // The same said for a user about the file `displayName`; empty when nothing.
    QString damageWarning(const QString &displayName) const;

private:
    bool begin(const SplicedBytes &bytes, bool decompress);

    struct State;
    std::unique_ptr<State> m_state;
    QSize m_size;
    QByteArray m_icc;
    QPoint m_dotsPerMeter;
    QString m_error;
};
