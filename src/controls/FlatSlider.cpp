/*
 * Lets the user pick one float inside a range by mouse or arrow keys and paints the result. Every
 * user move, including one from an assistive tool, goes through userSet, which stores the value by
 * setValue and then emits sliderMoved; program changes call setValue directly. Painting and hit
 * testing both derive from the same range and widget width, so knobRect and valueForX must stay
 * inverses of each other.
 */
#include "controls/FlatSlider.h"

#include "controls/ToolTipName.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// The knob rectangle the cell draws in: its circle's centre is 10 points in from its left edge.
constexpr qreal kKnobWidth = 20;
constexpr qreal kKnobHeight = 22;
constexpr qreal kKnobCentre = 10;
} // namespace

// What assistive tools see of a slider: its role, its value as shown, and a way to set it that
// counts as the user's move.
class FlatSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit FlatSliderAccessible(FlatSlider *slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast shifts the pointer to the second base class; handing out a plain `this` as a
        // void pointer would give callers the wrong address.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return slider()->shownValueText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return double(slider()->value()); }
    void setCurrentValue(const QVariant &value) override { slider()->userSet(value.toFloat()); }
    QVariant maximumValue() const override { return double(slider()->maxValue()); }
    QVariant minimumValue() const override { return double(slider()->minValue()); }
    QVariant minimumStepSize() const override
    {
        return double(slider()->maxValue() - slider()->minValue()) / 100.0;
    }

private:
    FlatSlider *slider() const { return static_cast<FlatSlider *>(widget()); }
};

namespace {
QAccessibleInterface *accessibleSlider(const QString &className, QObject *object)
{
    if (className == QLatin1String("FlatSlider") && object && object->isWidgetType())
        return new FlatSliderAccessible(static_cast<FlatSlider *>(object));
    return nullptr;
}
} // namespace

FlatSlider::FlatSlider(QWidget *parent) : QWidget(parent)
{
    // A local static runs its initialiser once, so only the first slider made installs the
    // factory.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleSlider);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    ToolTipName::follow(this);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(22);
}

void FlatSlider::setRange(float minValue, float maxValue)
{
    m_min = minValue;
    // A maximum below the minimum collapses the range, (5, 3) becoming 5 to 5, because std::clamp
    // needs ordered bounds.
    m_max = std::max(minValue, maxValue);
    const float before = m_value;
    m_value = std::clamp(m_value, m_min, m_max);
    update();
    if (m_value != before)
        Q_EMIT valueChanged(m_value);
}

void FlatSlider::setValue(float value)
{
    // Clamping before the comparison makes a push past an end that is already reached no change,
    // so nothing is repainted or emitted.
    value = std::clamp(value, m_min, m_max);
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, double(m_value));
        QAccessible::updateAccessibility(&changed);
    }
    Q_EMIT valueChanged(m_value);
}

int FlatSlider::decimals() const
{
    if (m_decimals)
        return *m_decimals;
    // A range of 0 to 1 has step 0.01, and floor(0.5 + 2) gives 2 decimals; 0 to 100 has step 1
    // and gives 0. An empty range skips the logarithm of zero.
    const double step = double(m_max - m_min) / 100.0;
    return step > 0 ? std::max(0, int(std::floor(0.5 - std::log10(step)))) : 0;
}

void FlatSlider::setDecimals(int decimals)
{
    m_decimals = std::max(0, decimals);
}

QString FlatSlider::valueText() const
{
    return QString::asprintf("%.*f", decimals(), double(m_value));
}

QString FlatSlider::shownValueText() const
{
    return m_valueField ? m_valueField->text() : valueText();
}

float FlatSlider::valueForX(qreal x) const
{
    // The knob's centre travels from 10 to width - 10. At width 150 travel is 130, so x = 75 gives
    // t = 0.5, or 50 in a range of 0 to 100; positions beyond the ends are clamped.
    const qreal travel = width() - kKnobWidth;
    const qreal t = travel > 0 ? std::clamp((x - kKnobCentre) / travel, 0.0, 1.0) : 0.0;
    return float(m_min + t * (m_max - m_min));
}

QRectF FlatSlider::barRect() const
{
    return QRectF(2, height() / 2.0 - 2.5, width() - 4, 5);
}

QRectF FlatSlider::knobRect() const
{
    // Undoes valueForX: value 50 of 0 to 100 at width 150 puts the left edge at 65 and so the
    // centre at 75.
    const qreal t = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0.0;
    return QRectF(t * std::max(0.0, width() - kKnobWidth), (height() - kKnobHeight) / 2.0,
                  kKnobWidth, kKnobHeight);
}

void FlatSlider::userSet(float value)
{
    // Storing first gives sliderMoved the clamped value. It is emitted even when the value stayed
    // the same.
    setValue(value);
    Q_EMIT sliderMoved(m_value);
}

void FlatSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_cell.setValues(m_min, m_max, m_value);
    m_cell.setControlWidth(width());
    m_cell.drawBarInside(p, barRect(), false);
    const QRectF knob = knobRect();
    if (hasFocus()) {
        // Keyboard focus: a soft ring around the knob.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 110), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(CustomSliderCell::knobCircle(knob).adjusted(-3, -3, 3, 3));
    }
    m_cell.drawKnob(p, knob);
}

void FlatSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    userSet(valueForX(event->position().x()));
}

void FlatSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        userSet(valueForX(event->position().x()));
}

void FlatSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        Q_EMIT sliderReleased();
    }
}

void FlatSlider::keyPressEvent(QKeyEvent *event)
{
    const float step = (m_max - m_min) / 100.0f;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        userSet(m_value - step);
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        userSet(m_value + step);
    else
        QWidget::keyPressEvent(event);
}
