/*
 * Formats a photo's pixel dimensions and file size as text for display, with the file size written
 * in the user's locale.
 */
#include "screen/PhotoSummary.h"

#include "l10n/LocalizedFormat.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace PhotoSummary {

QString fileSize(qint64 bytes, const TextForKey &text)
{
    const QLocale locale;
    if (bytes < 1000)
        return LocalizedFormat::format(text("FILE_SIZE_BYTES"), {locale.toString(bytes)});
    static constexpr std::array<const char *, 5> units = {"kB", "MB", "GB", "TB", "PB"};
    // 2,500,000 bytes start as 2500.0 kB and one division gives 2.5 MB. 999,940 bytes stay at
    // 999.9 kB, while 999,960 become 1.0 MB. Past PB the value just grows.
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    // Rounded as shown, so that 999,999 bytes read "1.0 MB" rather than "1000.0 kB".
    while (std::round(value * 10.0) >= 10000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    return locale.toString(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString line(QSize pixels, qint64 bytes, const TextForKey &text)
{
    return LocalizedFormat::format(
        text("PHOTO_SUMMARY"),
        {QString::number(pixels.width()), QString::number(pixels.height()), fileSize(bytes, text)});
}

} // namespace PhotoSummary
