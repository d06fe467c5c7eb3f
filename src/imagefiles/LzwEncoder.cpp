#include "imagefiles/LzwEncoder.h"

#include <cstring>

namespace {

constexpr int maxBits = 12;

} // namespace

void LzwEncoder::Bits::append(const Bits &other)
{
    const unsigned shift = unsigned(count % 8);
    const size_t full = size_t(count / 8);
    bytes.resize(size_t((count + other.count + 7) / 8));
    if (shift == 0) {
        std::memcpy(bytes.data() + full, other.bytes.data(), other.bytes.size());
    } else {
        uchar *out = bytes.data() + full;
        unsigned carry = *out & ((1u << shift) - 1u);
        const size_t n = other.bytes.size();
        for (size_t i = 0; i < n; ++i) {
            const unsigned b = other.bytes[i];
            out[i] = uchar(carry | (b << shift));
            carry = b >> (8 - shift);
        }
        if (full + n < bytes.size())
            out[n] = uchar(carry);
    }
    count += other.count;
}

void LzwEncoder::clear()
{
    std::fill(m_slots.begin(), m_slots.end(), 0u);
}

quint32 LzwEncoder::slotOf(quint32 key)
{
    return (key * 2654435761u) >> (32 - tableBits);
}

int LzwEncoder::find(quint32 key) const
{
    for (quint32 slot = slotOf(key);; slot = (slot + 1) & (tableSize - 1)) {
        const quint32 entry = m_slots[slot];
        if (entry == 0)
            return -1;
        if ((entry >> 12) == key)
            return int(entry & 0xfff);
    }
}

void LzwEncoder::insert(quint32 key, int code)
{
    quint32 slot = slotOf(key);
    while (m_slots[slot] != 0)
        slot = (slot + 1) & (tableSize - 1);
    // Codes are 258 and up, so no entry is 0.
    m_slots[slot] = (key << 12) | quint32(code);
}

void LzwEncoder::compressTiffStrip(const uchar *data, size_t size, std::vector<uchar> &out)
{
    constexpr int clearCode = 256;
    constexpr int endCode = 257;
    constexpr int firstCode = 258;
    constexpr int fullTable = (1 << maxBits) - 2; // 4094: the readers' last usable entry
    // Every so many input bytes the compression ratio so far is checked; once it stops
    // improving the dictionary starts again, as libtiff's own encoder does.
    constexpr qint64 checkGap = 10000;

    quint64 pending = 0;
    int pendingBits = 0;
    int bits = 9;
    int maxCode = (1 << bits) - 1;
    qint64 inCount = 0;
    qint64 outCount = 0;
    qint64 checkpoint = checkGap;
    qint64 ratio = 0;
    const auto put = [&](int code) {
        pending = (pending << bits) | quint64(code);
        pendingBits += bits;
        outCount += bits;
        while (pendingBits >= 8) {
            pendingBits -= 8;
            out.push_back(uchar(pending >> pendingBits));
        }
    };
    int nextCode = firstCode;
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
        int prefix = data[0];
        inCount = 1;
        for (size_t i = 1; i < size; ++i) {
            const int c = data[i];
            ++inCount;
            const quint32 key = (quint32(prefix) << 8) | quint32(c);
            const int found = find(key);
            if (found >= 0) {
                prefix = found;
                continue;
            }
            put(prefix);
            prefix = c;
            insert(key, nextCode++);
            if (nextCode == fullTable) {
                restart();
            } else if (nextCode > maxCode) {
                ++bits;
                maxCode = (1 << bits) - 1;
            } else if (inCount >= checkpoint) {
                checkpoint = inCount + checkGap;
                qint64 now = 0;
                if (inCount > 0x007fffff) {
                    const qint64 scaled = outCount >> 8;
                    now = scaled == 0 ? 0x7fffffff : inCount / scaled;
                } else {
                    now = (inCount << 8) / outCount;
                }
                if (now <= ratio)
                    restart();
                else
                    ratio = now;
            }
        }
        put(prefix);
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
    if (pendingBits > 0)
        out.push_back(uchar(pending << (8 - pendingBits)));
}

LzwEncoder::Bits LzwEncoder::compressGifRun(const uchar *indices, size_t size, int minCodeSize,
                                            bool first, bool last)
{
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    constexpr int lastCode = (1 << maxBits) - 1; // 4095

    Bits result;
    result.bytes.reserve(size / 2 + 16);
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
            result.bytes.push_back(uchar(pending));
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
    if (first)
        put(clearCode);
    if (size > 0) {
        int prefix = indices[0];
        for (size_t i = 1; i < size; ++i) {
            const int c = indices[i];
            const quint32 key = (quint32(prefix) << 8) | quint32(c);
            const int found = find(key);
            if (found >= 0) {
                prefix = found;
                continue;
            }
            put(prefix);
            prefix = c;
            if (nextCode >= lastCode) {
                put(clearCode);
                clear();
                nextCode = endCode + 1;
                bits = minCodeSize + 1;
                widthLimit = 1 << bits;
            } else {
                insert(key, nextCode++);
            }
        }
        put(prefix);
    }
    put(last ? endCode : clearCode);
    if (pendingBits > 0)
        result.bytes.push_back(uchar(pending));
    return result;
}
