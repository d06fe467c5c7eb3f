#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>

// The entries of a classic TIFF's first directory, for the checks that look at a file's header
// only (camera raw, sample formats): each entry's tag, type, count and the value held in the
// entry itself (its LONG for type LONG, else its first 16 bits).
namespace TiffFirstDirectory {

struct Entry
{
    quint32 tag = 0;
    quint32 type = 0;
    quint32 count = 0;
    quint32 value = 0;
};

// Calls `each` for every entry within `bytes` until it returns false; false when `bytes` is not a
// classic TIFF or its first directory lies outside them.
bool forEachEntry(const QByteArray &bytes, const std::function<bool(const Entry &)> &each);

} // namespace TiffFirstDirectory
