// The brush-outline cursor and the mouse-in / mouse-out announcements. Qt's enter and leave
// events stand in for a tracking area over the whole canvas.
#include "base/AppState.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "paint/AKPaintView.h"

#include <QCursor>
#include <QEnterEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <cstring>

void AKPaintView::enterEvent(QEnterEvent *event)
{
    QOpenGLWidget::enterEvent(event);
    mouseEntered();
}

void AKPaintView::leaveEvent(QEvent *event)
{
    QOpenGLWidget::leaveEvent(event);
    mouseExited();
}

void AKPaintView::mouseEntered()
{
    checkMouseCursor();
    const AppState &state = AppState::shared();
    if (state.isUiDisabled()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // Our cursor would stay on this window while another application is active.
    setCursor(state.isAppActive() ? brushCursor() : QCursor(Qt::ArrowCursor));
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationNames::notificationMouseIn));
}

void AKPaintView::mouseExited()
{
    setCursor(Qt::ArrowCursor);
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationNames::notificationMouseout));
    m_mouseTimer.stop();
}

void AKPaintView::checkMouseCursor()
{
    m_mouseTimer.start();
}

void AKPaintView::checkMouseAfterDelay()
{
    const QPointF p = mapFromGlobal(QCursor::pos());
    const QSizeF bounds = boundsSize();
    const bool inside =
        p.x() >= 0 && p.y() >= 0 && p.x() < bounds.width() && p.y() < bounds.height();
    const AppState &state = AppState::shared();
    if (!inside || !state.isAppActive() || !isActiveWindow())
        return;
    if (state.isUiDisabled())
        setCursor(Qt::ArrowCursor);
    else
        setCursor(brushCursor());
}

QImage AKPaintView::cursorImage() const
{
    const qreal dpr = devicePixelRatioF();
    const qreal side = std::max<qreal>(m_pointSize, 0) + 1;
    const int pixels = std::max(1, int(std::ceil(side * dpr)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(QRectF(1, 1, m_pointSize - 1, m_pointSize - 1));
    painter.setPen(QPen(m_eraser ? QColor(255, 0, 0) : QColor(0, 255, 0), 1));
    painter.drawEllipse(QRectF(2, 2, m_pointSize - 3, m_pointSize - 3));
    return image;
}

QCursor AKPaintView::brushCursor() const
{
    // Rebuilt only when what it shows changed: the timer asks ten times a second.
    qint64 key = 0;
    std::memcpy(&key, &m_pointSize, sizeof(float));
    key = (key << 1) | (m_eraser ? 1 : 0);
    key = (key << 8) | qint64(std::lround(devicePixelRatioF() * 16) & 0xff);
    if (key != m_cursorKey) {
        const int hot = int(m_pointSize * 0.5f);
        m_cursor = QCursor(QPixmap::fromImage(cursorImage()), hot, hot);
        m_cursorKey = key;
    }
    return m_cursor;
}
