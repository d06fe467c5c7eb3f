#pragma once

#include <QtGlobal>
#include <cstdint>
#include <vector>

// LZW compression in the two flavours the writers need. One encoder holds one dictionary: use
// one per thread. The output depends only on the input, never on which thread ran it.
class LzwEncoder
{
public:
    // A string of bits, packed from the low bit of each byte (GIF's order).
    struct Bits
    {
        std::vector<uchar> bytes;
        quint64 count = 0;
        void append(const Bits &other);
    };

    // One TIFF strip (Compression 5): codes packed from the high bit, 9 to 12 bits wide, the
    // width growing one code early, a Clear code first and End of Information last. The
    // compressed bytes are appended to `out`.
    void compressTiffStrip(const uchar *data, size_t size, std::vector<uchar> &out);

    // One run of GIF image data whose codes are `minCodeSize` + 1 to 12 bits wide. A run starts
    // with a fresh dictionary, so runs compressed apart can be joined bit for bit: the first
    // opens with a Clear code, every run but the last ends with one, the last ends with End of
    // Information. Every index must be below 2^minCodeSize.
    Bits compressGifRun(const uchar *indices, size_t size, int minCodeSize, bool first, bool last);

private:
    // Open addressing over (prefix code, next byte) keys, at most half full. Each slot holds the
    // 20-bit key and the 12-bit code in one word (0: empty), so the table stays in the first
    // level cache.
    static constexpr int tableBits = 13;
    static constexpr quint32 tableSize = 1u << tableBits;

    void clear();
    static quint32 slotOf(quint32 key) { return (key * 2654435761u) >> (32 - tableBits); }
    // The entry of `key` (0 when absent); `slot` is where it is, or where it would go.
    static quint32 probe(const quint32 *table, quint32 key, quint32 &slot)
    {
        slot = slotOf(key);
        quint32 entry = table[slot];
        while (entry != 0 && (entry >> 12) != key) {
            slot = (slot + 1) & (tableSize - 1);
            entry = table[slot];
        }
        return entry;
    }

    std::vector<quint32> m_slots = std::vector<quint32>(tableSize, 0);
};
