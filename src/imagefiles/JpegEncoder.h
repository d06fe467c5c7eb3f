#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <memory>

// JPEG through libjpeg-turbo, reading 32-bit pictures in place. Full-resolution chroma (4:4:4)
// at quality 0.9 and above, 4:2:0 below. Alpha is not kept: the colour channels are written as
// stored (a premultiplied picture comes out flattened onto black); 16-bit pictures are rounded
// to 8 bits. An ICC profile the image carries is embedded.
class PixelRowSource;

namespace JpegEncoder {

// An application segment written right after the header (APP1 EXIF or XMP, APP13 IPTC, ...),
// so that metadata needs no second pass over the file.
struct Marker
{
    int code = 0xE1;
    QByteArray data;
};

// The quality 0.0 to 1.0 spread over the encoder's whole range (0 to 100); not a number: 90.
int quality100(float quality);

// True where chroma keeps the full resolution.
bool keepsFullChroma(float quality);

// A JPEG written band by band as the rows become ready, so that an export can encode while
// the rest of the picture is still being made. Rows go in from top to bottom; any layout is
// taken (32-bit ones are read in place).
class StreamEncoder
{
public:
    StreamEncoder();
    ~StreamEncoder();
    StreamEncoder(const StreamEncoder &) = delete;
    StreamEncoder &operator=(const StreamEncoder &) = delete;

    // Writes the header and `markers`, then the ICC profile when one is given.
    bool start(QSize size, float quality, const QList<Marker> &markers = {},
               const QByteArray &iccProfile = {}, QSize dotsPerMeter = {});
    // The next band.height() rows; false once anything failed or the rows run past the end.
    bool writeRows(const QImage &band);
    // The whole JPEG; empty when it failed or rows are missing.
    QByteArray finish();
    QString errorString() const;

private:
    struct State;
    bool writeRowsFrom(const QImage &band, const PixelRowSource *source);
    std::unique_ptr<State> m_state;
};

// Returns the JPEG, or an empty array with *errorString set.
QByteArray encode(const QImage &image, float quality, const QList<Marker> &markers = {},
                  QString *errorString = nullptr);

} // namespace JpegEncoder
