/*
 * Compresses bytes with LZW in two bit orders: TIFF strips put the highest bit first, GIF runs the
 * lowest. Both use the table in m_slots as their dictionary and clear it at the start, so one
 * encoder must not run two compressions at once. GIF data can be compressed as separate runs, each
 * starting from an empty dictionary, whose bit strings Bits::append then joins without gaps.
 */
#include "imagefiles/LzwEncoder.h"

#include <cstring>

namespace {

constexpr int maxBits = 12;

} // namespace

// Continues in the partly filled last byte. With 13 bits held, shift is 5 and full is 1; adding 6
// bits makes 19, so 3 bytes. other.bytes must be exactly as long as its count needs, as
// compressGifRun leaves it, because the copying goes by that length.
void LzwEncoder::Bits::append(const Bits &other)
{
    const unsigned shift = unsigned(count % 8);
    const size_t full = size_t(count / 8);
    bytes.resize(size_t((count + other.count + 7) / 8));
    if (shift == 0) {
        std::memcpy(bytes.data() + full, other.bytes.data(), other.bytes.size());
    } else {
        uchar *out = bytes.data() + full;
        // Keeps the bits already used in the shared byte; from then on carry holds the high bits
        // of each source byte that did not fit.
        unsigned carry = *out & ((1u << shift) - 1u);
        const size_t n = other.bytes.size();
        for (size_t i = 0; i < n; ++i) {
            const unsigned b = other.bytes[i];
            out[i] = uchar(carry | (b << shift));
            carry = b >> (8 - shift);
        }
        // The carry gets a byte only when the total needs one: 13 + 6 bits do, while 10 + 6 bits
        // end exactly at byte 2.
        if (full + n < bytes.size())
            out[n] = uchar(carry);
    }
    count += other.count;
}

void LzwEncoder::clear()
{
    std::fill(m_slots.begin(), m_slots.end(), 0u);
}

// Appends the strip to out and keeps what is there. An empty strip still gives a Clear and an end
// code: 18 bits, so 3 bytes.
void LzwEncoder::compressTiffStrip(const uchar *data, size_t size, std::vector<uchar> &out)
{
    constexpr int clearCode = 256;
    constexpr int endCode = 257;
    constexpr int firstCode = 258;
    constexpr int fullTable = (1 << maxBits) - 2; // 4094: the readers' last usable entry
    // Every so many input bytes the compression ratio so far is checked; once it stops
    // improving the dictionary starts again, as libtiff's own encoder does.
    constexpr qint64 checkGap = 10000;

    // At most 12 bits per input byte plus the Clear codes: written through a pointer into room
    // made beforehand, with the dictionary and the bit buffer in locals of this loop.
    const size_t start = out.size();
    out.resize(start + size + size / 2 + size / 1024 + 64);
    uchar *o = out.data() + start;
    quint32 *table = m_slots.data();
    quint64 pending = 0;
    int pendingBits = 0;
    int bits = 9;
    int maxCode = (1 << bits) - 1;
    qint64 inCount = 0;
    qint64 outCount = 0;
    qint64 checkpoint = checkGap;
    qint64 ratio = 0;
    int nextCode = firstCode;
    // At most 7 bits wait from before, and 12 more make 19, so two tests are enough to get back
    // below 8. Older bits stay in pending, but the cast to uchar drops them.
    const auto put = [&](int code) {
        pending = (pending << bits) | quint64(code);
        pendingBits += bits;
        outCount += bits;
        if (pendingBits >= 16) {
            pendingBits -= 8;
            *o++ = uchar(pending >> pendingBits);
        }
        if (pendingBits >= 8) {
            pendingBits -= 8;
            *o++ = uchar(pending >> pendingBits);
        }
    };
    // The Clear code goes out at the old width, which the reader still uses; only then does the
    // width return to 9. It also makes outCount nonzero before the ratio divides by it.
    const auto restart = [&] {
        clear();
        ratio = 0;
        inCount = 0;
        outCount = 0;
        nextCode = firstCode;
        put(clearCode);
        bits = 9;
        maxCode = (1 << bits) - 1;
    };

    clear();
    put(clearCode);
    if (size > 0) {
        quint32 prefix = data[0];
        inCount = 1;
        for (size_t i = 1; i < size; ++i) {
            const quint32 c = data[i];
            ++inCount;
            const quint32 key = (prefix << 8) | c;
            quint32 slot = 0;
            const quint32 entry = probe(table, key, slot);
            if (entry != 0) {
                prefix = entry & 0xfff;
                continue;
            }
            put(int(prefix));
            prefix = c;
            // A slot holds the 20-bit key above the 12-bit code: prefix 65 and byte 66 with code
            // 258 give 0x04142102. Codes start above 0, so a used slot never reads as the 0 that
            // marks an empty one.
            table[slot] = (key << 12) | quint32(nextCode++);
            if (nextCode == fullTable) {
                restart();
            } else if (nextCode > maxCode) {
                // Once code 511 is assigned, nextCode is 512 and the very next code takes 10 bits.
                ++bits;
                maxCode = (1 << bits) - 1;
            } else if (inCount >= checkpoint) {
                checkpoint = inCount + checkGap;
                qint64 now = 0;
                if (inCount > 0x007fffff) {
                    const qint64 scaled = outCount >> 8;
                    now = scaled == 0 ? 0x7fffffff : inCount / scaled;
                } else {
                    // The ratio is input bytes x 256 per output bit. 10,000 bytes in 40,000 bits
                    // give 64; if 20,000 bytes then take 90,000 bits, 56 is no better and the
                    // dictionary restarts. The branch above divides the output by 256 instead.
                    now = (inCount << 8) / outCount;
                }
                if (now <= ratio)
                    restart();
                else
                    ratio = now;
            }
        }
        // The string matched so far has not been written yet when the input ends.
        put(int(prefix));
        // The reader adds an entry for this last code too, which may widen its next read.
        ++nextCode;
        if (nextCode == fullTable) {
            put(clearCode);
            bits = 9;
        } else if (nextCode > maxCode) {
            ++bits;
        }
    }
    put(endCode);
    // The last bits move to the top of their byte, with zeros below.
    if (pendingBits > 0)
        *o++ = uchar(pending << (8 - pendingBits));
    out.resize(size_t(o - out.data()));
}

// Each index must be below 1 << minCodeSize, since single indices are written as codes and would
// otherwise collide with the Clear and end codes.
LzwEncoder::Bits LzwEncoder::compressGifRun(const uchar *indices, size_t size, int minCodeSize,
                                            bool first, bool last)
{
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    constexpr int lastCode = (1 << maxBits) - 1; // 4095

    Bits result;
    // At most 12 bits per index plus the Clear codes, written through a pointer.
    result.bytes.resize(size + size / 2 + size / 1024 + 64);
    uchar *o = result.bytes.data();
    quint32 *table = m_slots.data();
    quint64 pending = 0;
    int pendingBits = 0;
    int bits = minCodeSize + 1;
    int nextCode = endCode + 1;
    int widthLimit = 1 << bits;
    const auto put = [&](int code) {
        pending |= quint64(code) << pendingBits;
        pendingBits += bits;
        result.count += quint64(bits);
        while (pendingBits >= 8) {
            *o++ = uchar(pending);
            pending >>= 8;
            pendingBits -= 8;
        }
        // The reader widens its codes once the entry it will add next no longer fits.
        if (nextCode >= widthLimit && bits < maxBits) {
            ++bits;
            widthLimit = 1 << bits;
        }
    };

    clear();
    // A later run needs no Clear code of its own, because the run before it ended with one.
    if (first)
        put(clearCode);
    if (size > 0) {
        quint32 prefix = indices[0];
        for (size_t i = 1; i < size; ++i) {
            const quint32 c = indices[i];
            const quint32 key = (prefix << 8) | c;
            quint32 slot = 0;
            const quint32 entry = probe(table, key, slot);
            if (entry != 0) {
                prefix = entry & 0xfff;
                continue;
            }
            put(int(prefix));
            prefix = c;
            if (nextCode >= lastCode) {
                // Written before the reset, so it still has the full width. The string just seen
                // gets no entry, and 4094 is the highest code assigned.
                put(clearCode);
                clear();
                nextCode = endCode + 1;
                bits = minCodeSize + 1;
                widthLimit = 1 << bits;
            } else {
                table[slot] = (key << 12) | quint32(nextCode++);
            }
        }
        put(int(prefix));
    }
    put(last ? endCode : clearCode);
    // Fills up the last byte with zero bits; count keeps the true length, so append can overwrite
    // them.
    if (pendingBits > 0)
        *o++ = uchar(pending);
    result.bytes.resize(size_t(o - result.bytes.data()));
    return result;
}
