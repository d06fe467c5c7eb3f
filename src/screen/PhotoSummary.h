#pragma once

#include <QSize>
#include <QString>
#include <functional>

// The photo's line in the information bar: its upright size in pixels and its file's size as the
// desktop's file manager gives it (decimal units, one decimal from a kilobyte on).
namespace PhotoSummary {

using TextForKey = std::function<QString(const char *key)>;

// "1.6 kB", "2.5 MB", "512 bytes"; a value that rounds to 1000 of a unit is one of the next.
QString fileSize(qint64 bytes, const TextForKey &text);
// "4032 × 3024 pixels · 2.5 MB".
QString line(QSize pixels, qint64 bytes, const TextForKey &text);

} // namespace PhotoSummary
