#include "controls/FlatSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr qreal kKnob = 14;
}

FlatSlider::FlatSlider(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(22);
}

void FlatSlider::setRange(float minValue, float maxValue)
{
    m_min = minValue;
    m_max = std::max(minValue, maxValue);
    m_value = std::clamp(m_value, m_min, m_max);
    update();
}

void FlatSlider::setValue(float value)
{
    value = std::clamp(value, m_min, m_max);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

float FlatSlider::valueForX(qreal x) const
{
    const qreal left = kKnob / 2, right = width() - kKnob / 2;
    const qreal t = right > left ? std::clamp((x - left) / (right - left), 0.0, 1.0) : 0.0;
    return float(m_min + t * (m_max - m_min));
}

qreal FlatSlider::xForValue(float value) const
{
    const qreal left = kKnob / 2, right = width() - kKnob / 2;
    const qreal t = m_max > m_min ? (value - m_min) / (m_max - m_min) : 0.0;
    return left + t * (right - left);
}

void FlatSlider::userSet(float value)
{
    setValue(value);
    Q_EMIT sliderMoved(m_value);
}

void FlatSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cy = height() / 2.0;
    const qreal left = kKnob / 2, right = width() - kKnob / 2;
    const qreal kx = xForValue(m_value);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 100));
    p.drawRoundedRect(QRectF(left, cy - 2, right - left, 4), 2, 2);
    p.setBrush(isEnabled() ? QColor(75, 78, 190) : QColor(110, 110, 120));
    p.drawRoundedRect(QRectF(left, cy - 2, kx - left, 4), 2, 2);
    p.setBrush(QColor(245, 245, 250));
    p.setPen(QPen(hasFocus() ? QColor(75, 78, 190) : QColor(60, 60, 70), 1));
    p.drawEllipse(QPointF(kx, cy), kKnob / 2, kKnob / 2);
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
