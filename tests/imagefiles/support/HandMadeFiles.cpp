/*
 * Builds JPEG, TIFF, EXIF and PNG files directly as bytes, without an image writer. The put
 * helpers append numbers in a fixed byte order, big-endian for JPEG and PNG, little-endian for
 * TIFF and EXIF; segment, ifd and pngChunk use them to frame a body, and the public functions
 * string these pieces together in file order. In the TIFF structures, offsets are computed before
 * the bytes they point to are appended, so the order of the appends has to match those sums. The
 * results are returned in memory and nothing is saved here.
 */
#include "support/HandMadeFiles.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>

namespace HandMadeFiles {

namespace {

// Writes the low 16 bits and drops anything above them, which put32be relies on when it splits a
// value.
void put16be(QByteArray &out, quint32 value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void put32be(QByteArray &out, quint32 value)
{
    put16be(out, value >> 16);
    put16be(out, value & 0xFFFF);
}

void put16le(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32le(QByteArray &out, quint32 value)
{
    // Low half first, so that 0x11223344 comes out as 44 33 22 11.
    put16le(out, value & 0xFFFF);
    put16le(out, value >> 16);
}

// ---------------------------------------------------------------- JPEG (CMYK) ---

constexpr std::array<quint8, 16> kDcBits = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// One value for each code that kDcBits counts (1 + 5 + 6 = 12); huffmanTable takes them in this
// order, so the two arrays must change together.
constexpr std::array<quint8, 12> kDcValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// These counts add up to 162, the length of kAcValues. A symbol there holds a run of zeros in its
// high four bits and a bit length in its low four.
constexpr std::array<quint8, 16> kAcBits = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr std::array<quint8, 162> kAcValues = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// A length of 0 marks a symbol that has no code; writing it would put out no bits at all.
struct HuffmanCode
{
    quint16 code = 0;
    quint8 length = 0;
};

// Canonical codes from the bit-length counts (the standard's generation procedure).
template <size_t N>
std::array<HuffmanCode, 256> huffmanTable(const std::array<quint8, 16> &bits,
                                          const std::array<quint8, N> &values)
{
    // Indexed by symbol, not by code, because the encoder looks up the code for a symbol it
    // already has.
    std::array<HuffmanCode, 256> table{};
    quint16 code = 0;
    size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < bits[length - 1]; ++i)
            table[values[k++]] = {code++, quint8(length)};
        // Codes of one length are consecutive, and the next length continues from the last one
        // with a zero added. With the DC tables, symbol 0 gets 00, symbols 1 to 5 get 010 to 110,
        // and symbol 6 gets 1110.
        code <<= 1;
    }
    return table;
}

// Packs codes of varying length into bytes, highest bit first, on the end of `out`. It keeps a
// reference, so the array must outlive it, and nothing else may be appended until finish() has put
// out the last partial byte.
class BitWriter
{
public:
    explicit BitWriter(QByteArray &out) : m_out(out) {}
    // A count of 0 writes nothing, which is what a coefficient difference of 0 needs after its
    // code.
    void write(quint32 bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = quint8((m_byte << 1) | ((bits >> i) & 1));
            if (++m_filled == 8)
                flushByte();
        }
    }
    // Pads the last byte with one bits, as JPEG asks; on a byte boundary it adds nothing.
    void finish()
    {
        while (m_filled != 0)
            write(1, 1);
    }

private:
    void flushByte()
    {
        m_out.append(char(m_byte));
        // Inside scan data an FF byte would read as the start of a marker, so a zero byte follows
        // it to mark it as data.
        if (m_byte == 0xFF)
            m_out.append(char(0));
        m_byte = 0;
        m_filled = 0;
    }
    QByteArray &m_out;
    quint8 m_byte = 0;
    int m_filled = 0;
};

// The number of bits in the absolute value: 0 gives 0, 1 gives 1, -3 gives 2 and 5 gives 3.
int magnitudeCategory(int value)
{
    int magnitude = std::abs(value);
    int category = 0;
    while (magnitude) {
        ++category;
        magnitude >>= 1;
    }
    return category;
}

quint32 magnitudeBits(int value, int category)
{
    // A negative value is stored offset so that its top bit is 0. In category 2, 3 is written as
    // 11, -2 as 01 and -3 as 00, and the decoder tells the sign from that first bit.
    return value >= 0 ? quint32(value) : quint32(value + (1 << category) - 1);
}

// Maps a position in the scan to row * 8 + column by walking the 15 diagonals, even ones upwards
// and odd ones downwards: 0, 1, 8, 16, 9, 2 and so on.
std::array<int, 64> zigzagOrder()
{
    std::array<int, 64> order{};
    int index = 0;
    for (int sum = 0; sum < 15; ++sum) {
        for (int i = 0; i <= sum; ++i) {
            const int row = (sum % 2 == 0) ? sum - i : i;
            const int col = sum - row;
            // Diagonals past the seventh run outside the block, and those cells are skipped, which
            // leaves exactly 64 entries.
            if (row < 8 && col < 8)
                order[index++] = row * 8 + col;
        }
    }
    return order;
}

void segment(QByteArray &out, quint8 marker, const QByteArray &body)
{
    out.append(char(0xFF));
    out.append(char(marker));
    // The length counts its own two bytes but not the marker, so the 12-byte Adobe body is stated
    // as 14. A body may hold at most 65533 bytes.
    put16be(out, quint32(body.size() + 2));
    out.append(body);
}

} // namespace

// Encodes a baseline JPEG from start to end: ink planes, header segments, then a DCT and Huffman
// coding for each 8 x 8 block. A null image gives an empty array.
QByteArray cmykJpeg(const QImage &source)
{
    if (source.isNull())
        return {};
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();

    // Adobe stores inverted ink; a reader gets back r = C' * K' / 255.
    std::array<QList<quint8>, 4> planes;
    for (auto &plane : planes)
        plane.resize(qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // The brightest channel becomes K and the others are scaled up against it. RGB (200,
            // 100, 50) gives 255, 127, 63 with K 200, and 127 * 200 / 255 leads back to about 100.
            // Black has k = 0 and must skip the division.
            const int k = std::max({r, g, b});
            const qsizetype i = qsizetype(y) * width + x;
            planes[0][i] = quint8(k ? r * 255 / k : 0);
            planes[1][i] = quint8(k ? g * 255 / k : 0);
            planes[2][i] = quint8(k ? b * 255 / k : 0);
            planes[3][i] = quint8(k);
        }
    }

    QByteArray out;
    out.append("\xFF\xD8", 2);
    QByteArray adobe("Adobe");
    put16be(adobe, 100);
    put16be(adobe, 0);
    put16be(adobe, 0);
    adobe.append(char(0)); // no colour transform: the components are C, M, Y, K
    segment(out, 0xEE, adobe);

    QByteArray quant(1, char(0));
    // Each divisor is 1, so coefficients go into the file undivided and rounding is the only loss
    // in this step. The zero byte before them selects 8-bit entries and table 0.
    quant.append(QByteArray(64, char(1)));
    segment(out, 0xDB, quant);

    QByteArray frame;
    frame.append(char(8));
    // The frame header states the height before the width.
    put16be(frame, quint32(height));
    put16be(frame, quint32(width));
    frame.append(char(4));
    for (int c = 1; c <= 4; ++c) {
        frame.append(char(c));
        // Sampling 1 x 1 for each component means no subsampling, so the scan holds one block of
        // each of the four components in turn, as the loop below writes them.
        frame.append(char(0x11));
        frame.append(char(0));
    }
    segment(out, 0xC0, frame);

    QByteArray tables;
    // The high half of this byte is the table class, 0 for DC and 1 for AC, and the low half is
    // its number. Both tables share one segment.
    tables.append(char(0x00));
    for (quint8 b : kDcBits)
        tables.append(char(b));
    for (quint8 v : kDcValues)
        tables.append(char(v));
    tables.append(char(0x10));
    for (quint8 b : kAcBits)
        tables.append(char(b));
    for (quint8 v : kAcValues)
        tables.append(char(v));
    segment(out, 0xC4, tables);

    QByteArray scan;
    scan.append(char(4));
    for (int c = 1; c <= 4; ++c) {
        scan.append(char(c));
        scan.append(char(0x00));
    }
    // Coefficients 0 to 63 in one scan with no successive approximation, as a baseline file
    // requires.
    scan.append(char(0));
    scan.append(char(63));
    scan.append(char(0));
    // The coded data follows this segment directly, so every other table has to be in the file by
    // now.
    segment(out, 0xDA, scan);

    const auto dc = huffmanTable(kDcBits, kDcValues);
    const auto ac = huffmanTable(kAcBits, kAcValues);
    const auto zigzag = zigzagOrder();
    double cosine[8][8];
    for (int x = 0; x < 8; ++x)
        for (int u = 0; u < 8; ++u)
            cosine[x][u] = std::cos((2 * x + 1) * u * M_PI / 16.0);

    BitWriter bits(out);
    // Each component predicts its DC value from its own previous block, and starts from 0.
    std::array<int, 4> previousDc{};
    for (int by = 0; by < height; by += 8) {
        for (int bx = 0; bx < width; bx += 8) {
            for (int c = 0; c < 4; ++c) {
                double block[8][8];
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        // Blocks that reach past the edge repeat the last column or row. At width
                        // 10 the second block covers columns 8 to 15, and 10 to 15 reuse column 9.
                        const int sx = std::min(bx + x, width - 1);
                        const int sy = std::min(by + y, height - 1);
                        // Centres the samples on zero, from -128 to 127, as the transform expects.
                        block[y][x] = planes[c][qsizetype(sy) * width + sx] - 128.0;
                    }
                std::array<int, 64> coefficients{};
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0;
                        for (int y = 0; y < 8; ++y)
                            for (int x = 0; x < 8; ++x)
                                sum += block[y][x] * cosine[x][u] * cosine[y][v];
                        // The zero frequency is scaled by 1/sqrt(2) in each direction. A flat
                        // block of 255 gives 0.25 * 0.5 * 64 * 127 = 1016 as its DC value.
                        const double cu = u ? 1.0 : M_SQRT1_2;
                        const double cv = v ? 1.0 : M_SQRT1_2;
                        coefficients[v * 8 + u] = int(std::lround(0.25 * cu * cv * sum));
                    }
                // DC values lie between -1024 and 1016, so a difference needs at most 11 bits, the
                // largest category in kDcValues.
                const int diff = coefficients[0] - previousDc[c];
                previousDc[c] = coefficients[0];
                const int dcCategory = magnitudeCategory(diff);
                bits.write(dc[dcCategory].code, dc[dcCategory].length);
                bits.write(magnitudeBits(diff, dcCategory), dcCategory);
                int run = 0;
                for (int k = 1; k < 64; ++k) {
                    const int value = coefficients[zigzag[k]];
                    if (value == 0) {
                        ++run;
                        continue;
                    }
                    // A symbol has room for a run of 15 at most; 0xF0 stands for 16 zeros. A run
                    // of 20 writes it once and leaves 4.
                    while (run > 15) {
                        bits.write(ac[0xF0].code, ac[0xF0].length);
                        run -= 16;
                    }
                    const int category = magnitudeCategory(value);
                    // After 4 zeros, the value -3 has category 2 and symbol 0x42, followed by the
                    // bits 00.
                    const int symbol = (run << 4) | category;
                    bits.write(ac[symbol].code, ac[symbol].length);
                    bits.write(magnitudeBits(value, category), category);
                    run = 0;
                }
                // Zeros up to the end of the block become one end-of-block code. When the last
                // coefficient is not zero, run is 0 and the code is left out.
                if (run > 0)
                    bits.write(ac[0x00].code, ac[0x00].length);
            }
        }
    }
    // The padding has to come before the end marker, which must start on a byte boundary.
    bits.finish();
    out.append("\xFF\xD9", 2);
    return out;
}

// ------------------------------------------------------------------------ TIFF ---

namespace {

struct IfdEntry
{
    quint16 tag;
    quint16 type; // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL
    quint32 count;
    quint32 value; // the value itself when it fits in four bytes, else its offset
};

// Two bytes of entry count, 12 for each entry and 4 for the offset of the next directory: ten
// entries take 126.
constexpr quint32 ifdSize(int entries)
{
    return quint32(2 + entries * 12 + 4);
}

// TIFF wants the entries in ascending order of tag, so the list is taken by value and sorted here.
// A `next` of 0 ends the chain.
QByteArray ifd(QList<IfdEntry> entries, quint32 next)
{
    std::sort(entries.begin(), entries.end(),
              [](const IfdEntry &a, const IfdEntry &b) { return a.tag < b.tag; });
    QByteArray out;
    put16le(out, quint32(entries.size()));
    for (const IfdEntry &e : entries) {
        put16le(out, e.tag);
        put16le(out, e.type);
        put32le(out, e.count);
        // A single SHORT sits in the first two bytes of the value field, and zeros fill the other
        // two.
        if (e.type == 3 && e.count == 1) {
            put16le(out, e.value);
            put16le(out, 0);
        } else {
            put32le(out, e.value);
        }
    }
    put32le(out, next);
    return out;
}

QByteArray tiffHeader(quint32 firstIfd)
{
    // The explicit length keeps the zero byte, which would otherwise end the string. Offsets in
    // the file count from the first of these bytes.
    QByteArray out("II*\0", 4);
    put32le(out, firstIfd);
    return out;
}

void putRational(QByteArray &out, quint32 numerator, quint32 denominator)
{
    put32le(out, numerator);
    put32le(out, denominator);
}

} // namespace

// Each page is laid out as directory, bit depths, pixels, with the next page right after. An empty
// list gives the bare header.
QByteArray tiff(const QList<QImage> &pages, bool cmyk)
{
    const int samples = cmyk ? 4 : 3;
    QByteArray out = tiffHeader(8);
    for (int p = 0; p < pages.size(); ++p) {
        const QImage rgb = pages[p].convertToFormat(QImage::Format_RGB32);
        const quint32 width = quint32(rgb.width());
        const quint32 height = quint32(rgb.height());
        const quint32 ifdOffset = quint32(out.size());
        // Must equal the number of entries listed below, because the offsets that follow are built
        // on it.
        const int entries = 10;
        const quint32 bitsOffset = ifdOffset + ifdSize(entries);
        const quint32 dataOffset = bitsOffset + quint32(samples * 2);
        const quint32 dataSize = width * height * quint32(samples);
        const bool last = p == pages.size() - 1;
        // For a first RGB page of 4 x 2 pixels, the directory is at 8, the depths at 134, the
        // pixels at 140 and the next directory at 164.
        const quint32 next = last ? 0 : dataOffset + dataSize;
        // The whole page is one uncompressed strip: rows per strip equals the height, and one
        // offset and one byte count are enough. Three or four bit depths do not fit in the value
        // field, so they are stored outside it.
        out.append(ifd({{256, 4, 1, width},
                        {257, 4, 1, height},
                        {258, 3, quint32(samples), bitsOffset},
                        {259, 3, 1, 1},
                        {262, 3, 1, cmyk ? 5u : 2u},
                        {273, 4, 1, dataOffset},
                        {277, 3, 1, quint32(samples)},
                        {278, 4, 1, height},
                        {279, 4, 1, dataSize},
                        {284, 3, 1, 1}},
                       next));
        for (int s = 0; s < samples; ++s)
            put16le(out, 8);
        for (quint32 y = 0; y < height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(int(y)));
            for (quint32 x = 0; x < width; ++x) {
                const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                if (cmyk) {
                    // Here 0 means no ink, the reverse of the JPEG above. RGB (200, 100, 50) gives
                    // K 55 and C, M, Y of 0, 127, 191; black has scale 0 and is made of K alone.
                    const int k = 255 - std::max({r, g, b});
                    const int scale = 255 - k;
                    out.append(char(scale ? (scale - r) * 255 / scale : 0));
                    out.append(char(scale ? (scale - g) * 255 / scale : 0));
                    out.append(char(scale ? (scale - b) * 255 / scale : 0));
                    out.append(char(k));
                } else {
                    out.append(char(r));
                    out.append(char(g));
                    out.append(char(b));
                }
            }
        }
    }
    return out;
}

// ----------------------------------------------------------------- crafted EXIF ---

QByteArray withExifSegment(const QByteArray &jpeg, const QByteArray &tiffPayload)
{
    // After the JFIF segment when there is one, where cameras put theirs.
    qsizetype at = 2;
    // The length at offset 4 counts from itself, so a JFIF segment stating 16 ends at 20 and the
    // new one goes there. Without JFIF it goes right after the two-byte start marker.
    if (jpeg.size() > 6 && quint8(jpeg[2]) == 0xFF && quint8(jpeg[3]) == 0xE0)
        at = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    QByteArray body("Exif\0\0", 6);
    body.append(tiffPayload);
    QByteArray app1;
    // The 16-bit length includes its own two bytes, so the body is cut at 65533 bytes and a longer
    // payload loses its end.
    segment(app1, 0xE1, body.left(0xFFFF - 2));
    QByteArray out = jpeg;
    out.insert(at, app1);
    return out;
}

// Returns a block that starts with a good TIFF header, so that a reader gets past it and meets the
// damage behind. Offsets count from the start of this block, not from the JPEG.
QByteArray craftedExif(TestPhotos::CraftedExif kind)
{
    using Kind = TestPhotos::CraftedExif;
    switch (kind) {
    case Kind::LoopingOffsets: {
        // The directory is well formed, but its Exif pointer and its next link both lead back to
        // offset 8, so a reader that follows them without keeping track goes round in circles.
        QByteArray out = tiffHeader(8);
        out.append(ifd({{0x010F, 2, 0x7FFFFFF0u, 0xFFFFFF00u}, // Make, far beyond the block
                        {0x0110, 2, 64, 0x00100000u},          // Model
                        {0x0112, 3, 0x40000000u, 8},           // Orientation, absurd count
                        {0x8769, 4, 1, 8},                     // Exif IFD = IFD0 again
                        {0x8825, 4, 1, 0xFFFFFFF0u}},          // GPS IFD nowhere
                       8));                                    // next IFD = itself
        return out;
    }
    case Kind::ZeroDenominators: {
        // Each position is the end of the piece before it: 8, 74, 82, 124, 148 and 190. The
        // appends below must keep this order and these sizes.
        const quint32 ifd0 = 8;
        const quint32 resolution = ifd0 + ifdSize(5);
        const quint32 exifIfd = resolution + 8;
        const quint32 exifData = exifIfd + ifdSize(3);
        const quint32 gpsIfd = exifData + 24;
        const quint32 gpsData = gpsIfd + ifdSize(3);
        QByteArray out = tiffHeader(ifd0);
        out.append(ifd({{0x011A, 5, 1, resolution},
                        {0x011B, 5, 1, resolution},
                        {0x0128, 3, 1, 2},
                        {0x8769, 4, 1, exifIfd},
                        {0x8825, 4, 1, gpsIfd}},
                       0));
        // Eight bytes, shared by the horizontal and the vertical resolution.
        putRational(out, 72, 0);
        out.append(ifd({{0x920A, 5, 1, exifData},       // FocalLength
                        {0x9204, 10, 1, exifData + 8},  // ExposureBiasValue
                        {0xA404, 5, 1, exifData + 16}}, // DigitalZoomRatio
                       0));
        putRational(out, 50, 0);
        putRational(out, 1, 0);
        putRational(out, 2, 0);
        out.append(ifd({{0x0001, 2, 2, 'N'},           // LatitudeRef "N\0"
                        {0x0002, 5, 3, gpsData},       // Latitude
                        {0x0006, 5, 1, gpsData + 24}}, // Altitude
                       0));
        // Three rationals for degrees, minutes and seconds take 24 bytes, so the altitude follows
        // at gpsData + 24.
        putRational(out, 1, 0);
        putRational(out, 2, 0);
        putRational(out, 3, 0);
        putRational(out, 5, 0);
        return out;
    }
    case Kind::Truncated: {
        QByteArray out = tiffHeader(8);
        // A reader that trusts the count would look for 38 more entries, 456 bytes past the end.
        // The offset of the next directory is absent too.
        put16le(out, 40); // claims forty entries, holds two
        put16le(out, 0x010F);
        put16le(out, 2);
        put32le(out, 4);
        out.append("Cam\0", 4);
        put16le(out, 0x0112);
        put16le(out, 3);
        put32le(out, 1);
        put32le(out, 6);
        return out;
    }
    case Kind::Garbage: {
        QByteArray out = tiffHeader(8);
        // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
        quint32 state = 0x2545F491u;
        for (int i = 0; i < 4000; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            out.append(char(state >> 24));
        }
        return out;
    }
    }
    return {};
}

// ------------------------------------------------------------------------- PNG ---

namespace {

quint32 crc32(const QByteArray &bytes)
{
    // Built on the first call and shared by later ones; each entry is the remainder of one byte
    // value, worked out bit by bit.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// `type` must have four characters. The CRC is taken over type and data together, while the length
// counts the data alone.
void pngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    put32be(out, quint32(data.size()));
    QByteArray typed(type, 4);
    typed.append(data);
    out.append(typed);
    put32be(out, crc32(typed));
}

} // namespace

QByteArray pngStatingSize(QSize size, qsizetype dataBytes)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put32be(header, quint32(size.width()));
    put32be(header, quint32(size.height()));
    header.append(char(8)); // bit depth
    header.append(char(6)); // RGBA
    // Compression method, filter method and interlacing, all zero.
    header.append(char(0));
    header.append(char(0));
    header.append(char(0));
    pngChunk(out, "IHDR", header);
    // qCompress puts a four-byte length before the zlib stream, and mid(4) removes it because IDAT
    // holds the bare stream. With dataBytes the level is 0, so the zeros are stored unpacked and
    // the file really grows to that size; without it, 64 zeros are packed. A true 1000 x 1000
    // picture would need 1000 * (1 + 4000) bytes.
    pngChunk(
        out, "IDAT",
        qCompress(QByteArray(std::max<qsizetype>(64, dataBytes), char(0)), dataBytes > 0 ? 0 : -1)
            .mid(4));
    pngChunk(out, "IEND", {});
    return out;
}

} // namespace HandMadeFiles
