// The brush-outline cursor and the mouse-in / mouse-out announcements. Qt's enter and leave
// events stand in for a tracking area over the whole canvas.
#include "base/AppState.h"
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
    setCursor(state.isAppActive() ? shownCursor() : QCursor(Qt::ArrowCursor));
    Q_EMIT pointerEntered();
}

void AKPaintView::mouseExited()
{
    setCursor(Qt::ArrowCursor);
    Q_EMIT pointerLeft();
    m_mouseTimer.stop();
}

void AKPaintView::checkMouseCursor()
{
    m_mouseTimer.start();
}

void AKPaintView::checkMouseAfterDelay()
{
    const QPointF p = mapFromGlobal(QCursor::pos());
    const QRectF shown = shownRect().intersected(QRectF(rect()));
    const bool inside = p.x() >= shown.left() && p.y() >= shown.top() && p.x() < shown.right() &&
                        p.y() < shown.bottom();
    const AppState &state = AppState::shared();
    if (!inside || !state.isAppActive() || !isActiveWindow())
        return;
    if (state.isUiDisabled())
        setCursor(Qt::ArrowCursor);
    else
        setCursor(shownCursor());
}

void AKPaintView::setStrokesSuspended(bool suspended, Qt::CursorShape cursor)
{
    m_strokesSuspended = suspended;
    m_suspendedCursor = cursor;
    if (underMouse() && !AppState::shared().isUiDisabled())
        setCursor(shownCursor());
}

QCursor AKPaintView::shownCursor() const
{
    return m_strokesSuspended ? QCursor(m_suspendedCursor) : brushCursor();
}

QImage AKPaintView::cursorImage() const
{
    // The outline at the size the stamp shows at the current zoom, within what a cursor can be.
    const qreal dpr = devicePixelRatioF();
    const float size = std::min(float(m_pointSize * viewScale()), kMaxCursorSize);
    const qreal side = std::max<qreal>(size, 0) + 1;
    const int pixels = std::max(1, int(std::ceil(side * dpr)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(QRectF(1, 1, size - 1, size - 1));
    painter.setPen(QPen(m_eraser ? QColor(255, 0, 0) : QColor(0, 255, 0), 1));
    painter.drawEllipse(QRectF(2, 2, size - 3, size - 3));
    return image;
}

QCursor AKPaintView::brushCursor() const
{
    // Rebuilt only when what it shows changed: the timer asks ten times a second.
    const float size = std::min(float(m_pointSize * viewScale()), kMaxCursorSize);
    qint64 key = 0;
    std::memcpy(&key, &size, sizeof(float));
    key = (key << 1) | (m_eraser ? 1 : 0);
    key = (key << 8) | qint64(std::lround(devicePixelRatioF() * 16) & 0xff);
    if (key != m_cursorKey) {
        const int hot = int(size * 0.5f);
        m_cursor = QCursor(QPixmap::fromImage(cursorImage()), hot, hot);
        m_cursorKey = key;
    }
    return m_cursor;
}
