#pragma once

#include <QPoint>
#include <QSize>
#include <algorithm>
#include <numeric>
#include <optional>

// A file may state only the aspect of its pixels, with no unit. A QImage keeps no unit, so
// such an aspect travels to the encoders as negative dots per metre; a positive density is a
// real resolution, zero states nothing.
namespace PixelAspect {

inline QSize carried(QPoint aspect)
{
    return QSize(-aspect.x(), -aspect.y());
}

// The aspect `dotsPerMeter` carries, when it carries one.
inline std::optional<QSize> unitless(QSize dotsPerMeter)
{
    if (dotsPerMeter.width() < 0 && dotsPerMeter.height() < 0)
        return QSize(-dotsPerMeter.width(), -dotsPerMeter.height());
    return std::nullopt;
}

// In lowest terms and within 16 bits, so that every format's header holds what a PNG states.
inline std::optional<QPoint> reduced(qint64 x, qint64 y)
{
    if (x <= 0 || y <= 0)
        return std::nullopt;
    const qint64 divisor = std::gcd(x, y);
    x /= divisor;
    y /= divisor;
    const qint64 larger = std::max(x, y);
    if (larger > 65535) {
        x = std::max<qint64>(1, (x * 65535 + larger / 2) / larger);
        y = std::max<qint64>(1, (y * 65535 + larger / 2) / larger);
    }
    return QPoint(int(x), int(y));
}

} // namespace PixelAspect
