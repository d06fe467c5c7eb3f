#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Draws a settings slider: a thin grey track, the part up to the value filled in green, and a
// small green round knob. It holds the values it draws; the slider control sets them.
class CustomSliderCell
{
public:
    static QColor sliderGreen();
    static QColor trackGrey();

    void setValues(double minValue, double maxValue, double value);
    // The frame width of the control the cell draws.
    void setControlWidth(qreal width) { m_controlWidth = width; }

    // 0 at the minimum, 1 at the maximum; 0 when the range is empty.
    double fraction() const;
    qreal filledWidth() const;

    // The track and its filled part inside the bar rectangle (5 points high from its top).
    void drawBarInside(QPainter &painter, QRectF rect, bool flipped) const;
    // The knob: an 11-point circle at (4.5, 5.5) from the knob rectangle's origin.
    void drawKnob(QPainter &painter, const QRectF &rect) const;
    static QRectF knobCircle(const QRectF &knobRect);

private:
    double m_min = 0;
    double m_max = 1;
    double m_value = 0;
    qreal m_controlWidth = 0;
};
