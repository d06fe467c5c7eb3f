/*
 * Paints a slider's track, its green part and its knob from numbers handed in beforehand. The
 * values and the control width have to be set before drawing, because the length of the green part
 * comes from them and not from the bar rectangle. The knob is placed by its own rectangle alone.
 */
#include "controls/CustomSliderCell.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// The track's corners: radius 2 (a negative radius in the drawing's terms).
constexpr qreal kBarRadius = 2.0;
} // namespace

QColor CustomSliderCell::sliderGreen()
{
    return QColor::fromRgbF(52 / 255.0f, 215 / 255.0f, 64 / 255.0f, 1.0f);
}

QColor CustomSliderCell::trackGrey()
{
    return QColor::fromRgbF(167 / 255.0f, 166 / 255.0f, 165 / 255.0f, 0.5f);
}

void CustomSliderCell::setValues(double minValue, double maxValue, double value)
{
    // Stored without clamping, so keeping the value inside the range is up to the caller.
    m_min = minValue;
    m_max = maxValue;
    m_value = value;
}

double CustomSliderCell::fraction() const
{
    // An empty range has no fill fraction: it draws no green part.
    if (!(m_max > m_min))
        return 0.0;
    // With a range of 20 to 120, a value of 45 gives 25 / 100 = 0.25.
    return (m_value - m_min) / (m_max - m_min);
}

qreal CustomSliderCell::filledWidth() const
{
    // At a width of 150 and a fraction of 0.5 this is 0.5 * 142 = 71.
    return fraction() * (m_controlWidth - 8.0);
}

void CustomSliderCell::drawBarInside(QPainter &painter, QRectF rect, bool) const
{
    rect.setHeight(5.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(rect, kBarRadius, kBarRadius);
    painter.fillPath(track, trackGrey());
    const qreal filled = filledWidth();
    if (filled > 0) {
        QPainterPath part;
        part.addRoundedRect(QRectF(rect.x(), rect.y(), filled, rect.height()), kBarRadius,
                            kBarRadius);
        painter.fillPath(part, sliderGreen());
    }
    painter.restore();
}

QRectF CustomSliderCell::knobCircle(const QRectF &knobRect)
{
    // Puts the centre at (10, 11), the middle of the 20 by 22 knob rectangle FlatSlider passes.
    return QRectF(knobRect.x() + 4.5, knobRect.y() + 5.5, 11.0, 11.0);
}

void CustomSliderCell::drawKnob(QPainter &painter, const QRectF &rect) const
{
    const QRectF circle = knobCircle(rect);
    const QPointF centre = circle.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath oval;
    oval.addEllipse(circle);
    painter.save();
    painter.setClipPath(oval);
    QLinearGradient gradient(QPointF(centre.x(), centre.y() - 5.73),
                             QPointF(centre.x(), centre.y() + 5.73));
    gradient.setColorAt(0, sliderGreen());
    gradient.setColorAt(1, sliderGreen());
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(circle.adjusted(-1, -1, 1, 1), gradient);
    // Drops the clip before the outline is drawn: half of the 2-wide stroke lies outside the oval
    // and would be cut off.
    painter.restore();
    painter.strokePath(oval, QPen(sliderGreen(), 2.0));
    painter.restore();
}
