/*
 * Decodes a PNG with libpng into the pixel format Qt would choose. start() has Qt's reader decode
 * a one-pixel PNG built from the header chunks, then opens libpng with the transforms for that
 * format and refuses if the two disagree on size or row length. Rows then come from readRows() or
 * readWhole(), which share one State: libpng's structs, the next row and the record of damage.
 * libpng leaves a failed read by a long jump, so its reading calls sit in small functions that set
 * the jump target and turn the failure into a return value.
 */
#include "imagefiles/PngRowDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <png.h>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

// The rows of an interlaced picture held at a time.
constexpr size_t kMaxWindowBytes = size_t(128) << 20;
// Shared by all decoders and read at each new window, so a change also reaches a decoder that is
// already started.
std::atomic<size_t> windowBytes{kMaxWindowBytes};

using Kind = JpegRowDecoder::Warnings::Kind;

void appendChunk(QByteArray &to, const char *type, const QByteArray &body)
{
    char length[4];
    qToBigEndian<quint32>(quint32(body.size()), length);
    to.append(length, 4);
    const qsizetype at = to.size();
    to.append(type, 4);
    to.append(body);
    char crc[4];
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(to.constData() + at),
                                        uInt(4 + body.size()))),
                          crc);
    to.append(crc, 4);
}

// What Qt's reader makes of the header chunks: a 1 x 1 picture of the same header and the same
// chunks before the image data (palette, transparency, colours, density), one pixel of zeros.
QImage qtForm(const QByteArray &png, QSize *size, bool *interlaced)
{
    const char *data = png.constData();
    const qsizetype total = png.size();
    // 8 bytes of signature and 25 of IHDR (length 4, type 4, body 13, checksum 4) must be there
    // before the fixed offsets below are read; the next chunk therefore starts at 33.
    if (total < 8 + 25 || std::string_view(data, 8) != kSignature ||
        std::string_view(data + 12, 4) != "IHDR" || qFromBigEndian<quint32>(data + 8) != 13)
        return {};
    const char *header = data + 16;
    const int depth = uchar(header[8]);
    const int colourType = uchar(header[9]);
    // Samples per pixel: three for RGB, two for grey with alpha, four for RGB with alpha, one for
    // grey and for palette indices.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    *size = QSize(int(std::min<quint32>(qFromBigEndian<quint32>(header), quint32(INT_MAX))),
                  int(std::min<quint32>(qFromBigEndian<quint32>(header + 4), quint32(INT_MAX))));
    *interlaced = header[12] != 0;

    QByteArray probe(data, 8);
    QByteArray ihdr(header, 13);
    qToBigEndian<quint32>(1, ihdr.data());
    qToBigEndian<quint32>(1, ihdr.data() + 4);
    // Interlacing is switched off for the single pixel; depth and colour type stay, as the format
    // depends on them.
    ihdr[12] = 0;
    appendChunk(probe, "IHDR", ihdr);
    static const char *const kept[] = {"PLTE", "tRNS", "gAMA", "cHRM", "sRGB",
                                       "iCCP", "sBIT", "pHYs", "bKGD"};
    for (qsizetype at = 33; at + 12 <= total;) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        // A chunk that reaches past the end stops the walk, and those copied before it still
        // count.
        if (length > quint32(total - at - 12))
            break;
        const std::string_view type(data + at + 4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        // appendChunk() computes a new checksum, so Qt's reader does not see a wrong one stored in
        // the file; libpng meets it later and it is noted then.
        for (const char *name : kept)
            if (type == name)
                appendChunk(probe, name, QByteArray(data + at + 8, qsizetype(length)));
        at += 12 + qsizetype(length);
    }
    // One filter byte and the pixel rounded up to whole bytes: 16 bits by 4 channels gives 8 + 1 =
    // 9, one bit of grey gives 1 + 1 = 2.
    const QByteArray pixel((depth * channels + 7) / 8 + 1, '\0');
    uLongf packedSize = compressBound(uLong(pixel.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    if (compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                 reinterpret_cast<const Bytef *>(pixel.constData()), uLong(pixel.size())) != Z_OK)
        return {};
    // compress() has put the real length in packedSize; the rest of the bound must not get into
    // the chunk.
    packed.truncate(qsizetype(packedSize));
    appendChunk(probe, "IDAT", packed);
    appendChunk(probe, "IEND", {});
    QBuffer buffer(&probe);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    return reader.read();
}

// The bytes of pixels in a row, without the padding QImage adds to its lines: 10 pixels of
// Format_Mono take 2 bytes here, while a QImage line takes 4. 0 marks a format that this decoder
// does not make, and start() refuses it.
qsizetype rowBytesOf(QImage::Format format, int width)
{
    const qsizetype w = width;
    switch (format) {
    case QImage::Format_Mono:
        return (w + 7) / 8;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        return w;
    case QImage::Format_Grayscale16:
        return 2 * w;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return 4 * w;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        return 8 * w;
    default:
        return 0;
    }
}

// libpng's words, classed by what they mean for the picture.
Kind kindOf(std::string_view said, bool failed)
{
    // Tested before `failed`, since read() raises "Read Error" as a failure and it would otherwise
    // be classed as damage.
    if (said.find("Not enough image data") != std::string_view::npos ||
        said.find("Read Error") != std::string_view::npos)
        return Kind::DataStopsEarly;
    if (failed || said.find("CRC") != std::string_view::npos)
        return Kind::DamagedData;
    return Kind::OddHeader;
}

// Orders the kinds by gravity for note(), which replaces a message only by one of a higher rank.
int rank(Kind kind)
{
    return kind == Kind::DataStopsEarly ? 2 : kind == Kind::DamagedData ? 1 : 0;
}

} // namespace

// libpng keeps a pointer to this object for its error and read callbacks, so it must stay at one
// address while `png` is open.
struct PngRowDecoder::State
{
    // The caller's array, not a copy; interlaced pictures read it again for each window.
    const QByteArray *bytes = nullptr;
    size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int row = 0;
    bool broken = false; // libpng failed: every later row is made up
    // Set when the failure came before anything was decoded. The reading methods then report an
    // error instead of giving a picture of zeros.
    bool brokeAtStart = false;
    bool quiet = false; // decoding anew what was decoded and named before
    // Interlaced: the rows [windowTop, windowTop + windowRows) of the picture, decoded from
    // all seven passes, and a row for the pixels of the passes outside them.
    std::vector<uchar> window;
    std::vector<uchar> elsewhere;
    // With these values the test in readInterlaced() is 0 >= -1 + 0 for the first row, which
    // starts the first window.
    int windowTop = -1;
    int windowRows = 0;
    bool ended = false;
    std::optional<JpegRowDecoder::Warnings> said;
    QString lastError;

    ~State() { close(); }

    void close()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
    }
    // libpng set up to read the file from its start; the rows' bytes, 0 on an error.
    size_t open(QImage::Format form);

    void note(const char *message, bool failed)
    {
        // While quiet, neither `said` nor `lastError` changes, so damage met again in a later
        // window is not counted twice.
        if (quiet)
            return;
        const QString text = QString::fromLatin1(message).left(200);
        if (failed)
            lastError = text;
        // The gravest said first: made-up rows matter more than an odd chunk before them.
        const Kind kind = kindOf(message, failed);
        // The count survives a change of message: an odd chunk followed by "Read Error" ends with
        // the read error as the message and a count of 2.
        if (!said || rank(kind) > rank(said->kind))
            said = JpegRowDecoder::Warnings{kind, text, said ? said->count : 0};
        ++said->count;
    }

    static void onError(png_structp png, png_const_charp message)
    {
        static_cast<State *>(png_get_error_ptr(png))->note(message, true);
        // libpng requires that an error handler does not return. note() has finished by now, so
        // its strings are destroyed before the jump leaves the frames behind.
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp png, png_const_charp message)
    {
        static_cast<State *>(png_get_error_ptr(png))->note(message, false);
    }
    static void read(png_structp png, png_bytep into, size_t length)
    {
        auto *st = static_cast<State *>(png_get_io_ptr(png));
        const size_t total = size_t(st->bytes->size());
        // The first test keeps the subtraction from wrapping, and subtracting rather than adding
        // keeps a huge `length` from overflowing.
        if (st->at > total || length > total - st->at)
            png_error(png, "Read Error");
        std::memcpy(into, st->bytes->constData() + st->at, length);
        st->at += length;
    }
};

namespace {

// The transforms Qt's reader sets for the form it gives; the row's bytes, 0 on an error.
// Only plain values live here: libpng leaves by a long jump.
size_t setUp(png_structp png, png_infop info, QImage::Format form)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    // Reads the chunks up to the image data, so the colour type, depth and transparency asked for
    // next are known.
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Must precede png_read_update_info(). With it, libpng puts the pixels of each pass at their
    // place in full-width rows.
    png_set_interlace_handling(png);
    switch (form) {
    case QImage::Format_Mono:
        if (colourType == PNG_COLOR_TYPE_GRAY)
            png_set_invert_mono(png);
        break;
    case QImage::Format_Indexed8:
        // Either way one byte per pixel results, as rowBytesOf() counts for this format: five
        // 4-bit indices take 3 bytes in the file and 5 in the row.
        if (depth == 16)
            png_set_strip_16(png);
        else if (depth < 8)
            png_set_packing(png);
        break;
    case QImage::Format_Grayscale8:
        png_set_expand(png);
        break;
    case QImage::Format_Grayscale16:
        // PNG stores 16-bit samples high byte first.
        png_set_swap(png);
        break;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        png_set_expand(png);
        // A fourth sample is needed for 8 bytes a pixel. With a tRNS chunk, png_set_expand()
        // already makes it, so the filler is only for pictures without any transparency.
        if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency)
            png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
        if (!(colourType & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        png_set_swap(png);
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        if (depth == 16)
            png_set_strip_16(png);
        png_set_expand(png);
        if (!(colourType & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        if (form == QImage::Format_RGB32)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        // Blue first is how a 0xAARRGGBB word lies in little-endian memory.
        png_set_bgr(png);
        break;
    default:
        return 0;
    }
    // Applies the transforms chosen above; only after this does png_get_rowbytes() give the length
    // of the transformed row.
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info);
}

bool readRow(png_structp png, png_bytep row)
{
    // Set anew in each of these functions, because a jump into a function that has already
    // returned is undefined.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool readImage(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

// The rows [top, top + count) of an interlaced picture from all its passes into `window`, the
// pixels of the other rows into `elsewhere`; stops once the last pass is past them.
bool readPasses(png_structp png, int passes, int height, int top, int count, size_t rowBytes,
                uchar *window, uchar *elsewhere)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // The compressed stream can only be read in order, so every pass is read over all its rows,
    // and only the last can stop early. For height 100, top 20 and count 10, the first six passes
    // read 100 rows each and the seventh ends after row 29. Passing the row as png_read_row()'s
    // first buffer makes each pass write only its own pixels, leaving those of earlier passes in
    // `window`.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height && !(pass == passes - 1 && y >= top + count); ++y)
            png_read_row(
                png, y >= top && y < top + count ? window + size_t(y - top) * rowBytes : elsewhere,
                nullptr);
    return true;
}

void readEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return;
    // Reads the chunks after the image data so that their damage is noted too. A failure here
    // changes nothing else, as the rows are already complete.
    png_read_end(png, nullptr);
}

} // namespace

size_t PngRowDecoder::State::open(QImage::Format form)
{
    // Interlaced pictures come here again for each window: the previous structs are freed and
    // reading restarts at byte 0.
    close();
    at = 0;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
        return 0;
    png_set_read_fn(png, this, read);
    // Damaged chunks are named and read on: a picture is shown with its damage said, not lost.
    png_set_crc_action(png, PNG_CRC_WARN_USE, PNG_CRC_WARN_DISCARD);
    // Errors libpng regards as benign become warnings, so they reach onWarning() and decoding goes
    // on.
    png_set_benign_errors(png, 1);
    // Lifts libpng's default limit on width and height to the largest the format allows.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    return setUp(png, info, form);
}

PngRowDecoder::PngRowDecoder() : m_state(std::make_unique<State>()) {}

void PngRowDecoder::setInterlacedWindowForTesting(size_t bytes)
{
    windowBytes = bytes > 0 ? bytes : kMaxWindowBytes;
}

PngRowDecoder::~PngRowDecoder() = default;

bool PngRowDecoder::start(const QByteArray &png)
{
    State &st = *m_state;
    // Also true after a start() that failed once libpng was open; such a decoder cannot be started
    // again.
    if (st.png) {
        m_error = QStringLiteral("the PNG decoder is started already");
        return false;
    }
    m_form = qtForm(png, &m_size, &m_interlaced);
    const qsizetype rowBytes = rowBytesOf(m_form.format(), m_size.width());
    if (m_form.isNull() || rowBytes == 0 || m_size.isEmpty()) {
        m_error = QStringLiteral("the PNG's header is damaged or of a layout read otherwise");
        return false;
    }
    st.bytes = &png;
    const size_t produced = st.open(m_form.format());
    if (!st.info) {
        m_error = QStringLiteral("the PNG decoder could not start");
        return false;
    }
    if (produced == 0 || png_get_image_width(st.png, st.info) != quint32(m_size.width()) ||
        png_get_image_height(st.png, st.info) != quint32(m_size.height())) {
        m_error = st.lastError.isEmpty()
                      ? QStringLiteral("the PNG's layout does not give Qt's form")
                      : QStringLiteral("the PNG decoder: %1").arg(st.lastError);
        return false;
    }
    // Callers size their rows by the format and width, while libpng writes `produced` bytes into
    // each, so a longer row would run over the buffer.
    if (produced != size_t(rowBytes)) {
        m_error = QStringLiteral("the PNG's rows do not give Qt's form");
        return false;
    }
    // What libpng said of the header stays named; the rows start anew.
    return true;
}

bool PngRowDecoder::readRows(uchar *const *rows, int count)
{
    State &st = *m_state;
    if (!st.png || count < 0 || st.row + count > m_size.height()) {
        m_error = QStringLiteral("rows beyond the picture");
        return false;
    }
    const size_t rowBytes = size_t(rowBytesOf(m_form.format(), m_size.width()));
    if (m_interlaced)
        return readInterlaced(rows, count, rowBytes);
    const bool indexed = m_form.format() == QImage::Format_Indexed8;
    // The highest valid index: 15 for a palette of 16 colours.
    const uchar colours = uchar(std::min<qsizetype>(255, m_form.colorCount() - 1));
    for (int i = 0; i < count; ++i) {
        uchar *row = rows[i];
        // After a failure libpng is not called again. If row 5 is the first to fail, rows 5
        // onwards are zeros and the call still succeeds; only a failure on row 0 sets brokeAtStart
        // and makes this and later calls return false.
        if (st.broken || !readRow(st.png, row)) {
            st.brokeAtStart = st.brokeAtStart || (!st.broken && st.row == 0);
            st.broken = true;
            // Clears the whole row, since libpng may have written part of it before failing.
            std::memset(row, 0, rowBytes);
        }
        // As Qt's reader does, an index beyond the palette takes its first colour.
        if (indexed && m_form.colorCount() < 256)
            for (size_t x = 0; x < rowBytes; ++x)
                if (row[x] > colours)
                    row[x] = 0;
        ++st.row;
    }
    if (st.brokeAtStart) {
        m_error = QStringLiteral("the PNG decoder: %1").arg(st.lastError);
        return false;
    }
    // The trailing chunks are read once, after the last row; `ended` guards against a later call
    // with a count of 0.
    if (st.row == m_size.height() && !st.broken && !st.ended) {
        st.ended = true;
        readEnd(st.png);
    }
    return true;
}

bool PngRowDecoder::readInterlaced(uchar *const *rows, int count, size_t rowBytes)
{
    State &st = *m_state;
    const bool indexed = m_form.format() == QImage::Format_Indexed8 && m_form.colorCount() < 256;
    const uchar colours = uchar(std::max<qsizetype>(0, m_form.colorCount() - 1));
    for (int i = 0; i < count; ++i, ++st.row) {
        if (st.row >= st.windowTop + st.windowRows) {
            // The whole file is decoded anew for each window: what it holds is bounded, at the
            // cost of a decode a window. What libpng said is named from the first.
            st.windowTop = st.row;
            // For 10000 pixels of 8 bytes, a row takes 80000 bytes and 128 MB hold 1677 rows, so a
            // height of 4000 is decoded three times, from rows 0, 1677 and 3354. The lower bound
            // of 1 lets a row longer than the whole budget still be read.
            st.windowRows = int(std::clamp<size_t>(windowBytes.load() / rowBytes, 1,
                                                   size_t(m_size.height() - st.row)));
            // Zeros are what remains for pixels that no pass reaches.
            st.window.assign(size_t(st.windowRows) * rowBytes, 0);
            st.elsewhere.assign(rowBytes, 0);
            // Damage stops each decode at the same place: each window keeps the passes before
            // it, as the whole picture does.
            st.quiet = st.windowTop > 0;
            const size_t produced = st.open(m_form.format());
            const bool read = produced == rowBytes &&
                              readPasses(st.png, 7, m_size.height(), st.windowTop, st.windowRows,
                                         rowBytes, st.window.data(), st.elsewhere.data());
            if (!read) {
                // Only the first window can tell that nothing was decoded: libpng must have
                // stopped in pass 0 on row 0.
                st.brokeAtStart = st.brokeAtStart ||
                                  (st.windowTop == 0 && png_get_current_pass_number(st.png) == 0 &&
                                   png_get_current_row_number(st.png) == 0);
                // Unlike in readRows(), this does not stop later windows from being decoded; it
                // chooses the wording in damageWarning().
                st.broken = true;
            }
            if (st.brokeAtStart) {
                m_error = QStringLiteral("the PNG decoder: %1").arg(st.lastError);
                return false;
            }
        }
        uchar *row = rows[i];
        std::memcpy(row, st.window.data() + size_t(st.row - st.windowTop) * rowBytes, rowBytes);
        if (indexed)
            for (size_t x = 0; x < rowBytes; ++x)
                if (row[x] > colours)
                    row[x] = 0;
    }
    return true;
}

QImage PngRowDecoder::readWhole()
{
    State &st = *m_state;
    QImage image(m_size, m_form.format());
    if (image.isNull())
        return image;
    if (m_interlaced) {
        // A new QImage's memory is not initialised, and a decode that stops early leaves pixels
        // unwritten.
        image.fill(0);
        std::vector<png_bytep> rows(size_t(m_size.height()));
        for (int y = 0; y < m_size.height(); ++y)
            rows[size_t(y)] = image.scanLine(y);
        st.broken = st.row > 0 || !readImage(st.png, rows.data());
        st.brokeAtStart = st.broken && png_get_current_pass_number(st.png) == 0 &&
                          png_get_current_row_number(st.png) == 0;
        st.row = m_size.height();
        if (!st.broken)
            readEnd(st.png);
    } else {
        // Going through readRows() brings its handling of failed rows, of indices beyond the
        // palette and of the trailing chunks.
        for (int y = st.row; y < m_size.height(); ++y) {
            uchar *row = image.scanLine(y);
            if (!readRows(&row, 1))
                return {};
        }
    }
    if (st.brokeAtStart) {
        m_error = QStringLiteral("the PNG decoder: %1").arg(st.lastError);
        return {};
    }
    // libpng delivers only pixel values; the palette, colour space and density come from the
    // one-pixel picture.
    image.setColorTable(m_form.colorTable());
    image.setColorSpace(m_form.colorSpace());
    image.setDotsPerMeterX(m_form.dotsPerMeterX());
    image.setDotsPerMeterY(m_form.dotsPerMeterY());
    return image;
}

qint64 PngRowDecoder::heldBytes() const
{
    if (!m_interlaced)
        return 0;
    const size_t rowBytes = size_t(rowBytesOf(m_form.format(), m_size.width()));
    // The window's rows and one more for `elsewhere`: 1678 rows of 80000 bytes, 134,240,000 in
    // all, in the example of readInterlaced(). The inner maximum avoids dividing by zero before
    // start().
    return qint64(rowBytes) *
           qint64(std::clamp<size_t>(windowBytes.load() / std::max<size_t>(rowBytes, 1), 1,
                                     size_t(std::max(1, m_size.height()))) +
                  1);
}

bool PngRowDecoder::decodedNothing() const
{
    return m_state->brokeAtStart;
}

std::optional<JpegRowDecoder::Warnings> PngRowDecoder::warnings() const
{
    return m_state->said;
}

QString PngRowDecoder::damageWarning(const QString &displayName) const
{
    const std::optional<JpegRowDecoder::Warnings> &said = m_state->said;
    if (!said)
        return {};
    QString meaning;
    switch (said->kind) {
    case Kind::DataStopsEarly:
        meaning = QStringLiteral("its image data stops early, and the rest of the picture is "
                                 "made up (black or transparent)");
        break;
    case Kind::DamagedData:
        // The same kind covers a mismatched checksum, where libpng used the data anyway, and a
        // failed decode, where rows were made up; `broken` tells them apart.
        meaning = m_state->broken
                      ? QStringLiteral("part of its image data is damaged, and the decoder made "
                                       "up the rows it could not read (black or transparent)")
                      : QStringLiteral("part of its data is damaged (a checksum does not match), "
                                       "and the picture may differ from what was stored");
        break;
    case Kind::OddHeader:
        meaning = QStringLiteral("a chunk of it is damaged or unusual; the picture may look "
                                 "different from what was stored");
        break;
    }
    // The count includes the message that is quoted, so 3 gives "and 2 more warnings".
    const QString more = said->count == 1
                             ? QString()
                             : QStringLiteral(", and %1 more warnings").arg(said->count - 1);
    return QStringLiteral("%1 is damaged: %2 (the PNG decoder: %3%4)")
        .arg(displayName, meaning, said->first, more);
}
