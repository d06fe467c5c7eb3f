#include "controls/IMGButton.h"

#include "controls/ImageResources.h"

#include <QPainter>

IMGButton::IMGButton(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void IMGButton::setImgOffState_En(const QString &imageName)
{
    m_off = imageName;
    update();
}

void IMGButton::setImgOnState_En(const QString &imageName)
{
    m_on = imageName;
    update();
}

void IMGButton::setImgMouseHover(const QString &imageName)
{
    m_hover = imageName;
    update();
}

QString IMGButton::currentImageName() const
{
    if ((isDown() || isChecked()) && !m_on.isEmpty())
        return m_on;
    if (m_hovered && !m_hover.isEmpty())
        return m_hover;
    return m_off;
}

QSize IMGButton::sizeHint() const
{
    return {24, 24};
}

void IMGButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString name = currentImageName();
    if (!name.isEmpty())
        ImageResources::paint(p, name, rect(), isEnabled());
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(150, 150, 150));
        QFont f = font();
        // Shrink the title until it fits the button.
        while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(text()) > width() - 8)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

void IMGButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IMGButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
