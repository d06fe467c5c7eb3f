#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

// JPEG through libjpeg-turbo, reading 32-bit pictures in place. Full-resolution chroma (4:4:4)
// at quality 0.9 and above, 4:2:0 below. Alpha is not kept: the colour channels are written as
// stored (a premultiplied picture comes out flattened onto black); 16-bit pictures are rounded
// to 8 bits. The ICC profile the image carries is embedded as IccRebuild makes it anew.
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

// A band of rows with its pixel work done (colour conversion, chroma subsampling, DCT,
// quantisation): what is left for the writer is the entropy coding. Made by
// StreamEncoder::prepare, on any thread; reused from band to band.
class PreparedBand
{
public:
    int rows() const { return m_rows; }

private:
    friend class StreamEncoder;
    std::vector<short> m_coefficients; // the quantised blocks, in the entropy coder's order
    int m_rows = 0;
};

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

    // Writes the header and `markers`, then the ICC profile rebuilt when one is given. With
    // `preparedBands` the rows come prepared (prepare, writePrepared), so that their pixel work
    // runs on other threads and only the entropy coding on the writer's; the bytes are the
    // same either way, for they come from the same library code.
    bool start(QSize size, float quality, const QList<Marker> &markers = {},
               const QByteArray &iccProfile = {}, QSize dotsPerMeter = {},
               bool preparedBands = false);
    // The next band.height() rows; false once anything failed or the rows run past the end.
    bool writeRows(const QImage &band);
    // Does the pixel work of `band`, the picture's next rows as writePrepared will take them:
    // any number of rows a multiple of 16, or the rest of the picture. Safe on any thread while
    // the encoder writes; false with *error set when it fails, std::bad_alloc when the library
    // cannot have the memory it asks for (as for the buffers).
    bool prepare(const QImage &band, PreparedBand &into, QString *error) const;
    // The entropy coding of the next prepared band.
    bool writePrepared(const PreparedBand &band);
    // The whole JPEG; empty when it failed or rows are missing.
    QByteArray finish();
    QString errorString() const;
    // The library could not have the memory it asked for.
    bool outOfMemory() const;

private:
    struct State;
    bool writeRowsFrom(const QImage &band, const PixelRowSource *source);
    bool writePreparedRows(const PreparedBand &band);
    std::unique_ptr<State> m_state;
};

// Returns the JPEG, or an empty array with *errorString set.
QByteArray encode(const QImage &image, float quality, const QList<Marker> &markers = {},
                  QString *errorString = nullptr);

} // namespace JpegEncoder
