/*
 * Walks the first directory of a classic TIFF held in memory, in either byte order, and passes
 * each entry to a callback without following values stored outside the entry.
 */
#include "imagefiles/TiffFirstDirectory.h"

#include <QtEndian>
#include <cstring>

namespace TiffFirstDirectory {

bool forEachEntry(const QByteArray &b, const std::function<bool(const Entry &)> &each)
{
    if (b.size() < 8)
        return false;
    const bool little = std::memcmp(b.constData(), "II*\0", 4) == 0;
    if (!little && std::memcmp(b.constData(), "MM\0*", 4) != 0)
        return false;
    const auto u16 = [&](qsizetype at) -> quint32 {
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    const auto u32 = [&](qsizetype at) -> quint32 {
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    const qsizetype ifd = u32(4);
    if (ifd < 8 || ifd + 2 > b.size())
        return false;
    const qsizetype count = u16(ifd);
    // A directory cut short still gives its complete entries: with ifd = 8 and 30 bytes, entry 0
    // ends at 22 and is passed on, entry 1 would end at 34 and ends the walk.
    for (qsizetype i = 0; i < count && ifd + 2 + (i + 1) * 12 <= b.size(); ++i) {
        const qsizetype at = ifd + 2 + i * 12;
        Entry entry;
        entry.tag = u16(at);
        entry.type = u16(at + 2);
        entry.count = u32(at + 4);
        entry.value = entry.type == 4 ? u32(at + 8) : u16(at + 8);
        if (!each(entry))
            break;
    }
    return true;
}

} // namespace TiffFirstDirectory
