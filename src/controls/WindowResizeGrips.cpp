/*
 * Puts eight invisible child widgets around a window's border, each turning a drag into a resize
 * of the edges it stands for. A press is first offered to the window system; if that declines, the
 * grip computes the geometry itself from the press position and the starting geometry. The owning
 * object watches the window's events and, when its size, state or children change, lays the grips
 * out again, raises them and shows or hides them. The edge table and the frame table are matched
 * by index.
 */
#include "controls/WindowResizeGrips.h"

#include <QMouseEvent>
#include <QWindow>

namespace {

// place() lists its frames in this same order; a change to one needs the same change in the other.
constexpr std::array<Qt::Edges, 8> kEdges{
    Qt::TopEdge,
    Qt::BottomEdge,
    Qt::LeftEdge,
    Qt::RightEdge,
    Qt::TopEdge | Qt::LeftEdge,
    Qt::TopEdge | Qt::RightEdge,
    Qt::BottomEdge | Qt::LeftEdge,
    Qt::BottomEdge | Qt::RightEdge,
};

// Corners are compared first because the final test for a top or bottom edge would match them too.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    return (edges & (Qt::TopEdge | Qt::BottomEdge)) ? Qt::SizeVerCursor : Qt::SizeHorCursor;
}

// One grip. It asks the window system to resize; where none takes over, it follows the mouse
// itself.
class Grip : public QWidget
{
public:
    Grip(QWidget *window, Qt::Edges edges) : QWidget(window), m_edges(edges)
    {
        setCursor(cursorFor(edges));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The press's implicit grab would keep the pointer from the window manager: it is let
        // go once the window manager has been asked.
        QWindow *handle = window()->windowHandle();
        // Without a native window handle, or when the platform refuses, the press falls through to
        // the manual resize below.
        if (handle && handle->startSystemResize(m_edges)) {
            handle->setMouseGrabEnabled(false);
            return;
        }
        m_resizing = true;
        m_pressGlobal = event->globalPosition().toPoint();
        // Each move is computed from this starting geometry and not from the previous move, so
        // limits reached on the way do not shift the edge against the pointer.
        m_startGeometry = window()->geometry();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_resizing)
            return;
        // Global positions are needed because the grip moves with the window while it is dragged.
        const QPoint d = event->globalPosition().toPoint() - m_pressGlobal;
        QWidget *w = window();
        const QSize minimum = w->minimumSize();
        const QSize maximum = w->maximumSize();
        QRect g = m_startGeometry;
        // A corner grip carries two edges, so two of these four branches run for it.
        if (m_edges & Qt::RightEdge)
            g.setWidth(std::clamp(g.width() + d.x(), minimum.width(), maximum.width()));
        if (m_edges & Qt::BottomEdge)
            g.setHeight(std::clamp(g.height() + d.y(), minimum.height(), maximum.height()));
        if (m_edges & Qt::LeftEdge) {
            const int newWidth = std::clamp(g.width() - d.x(), minimum.width(), maximum.width());
            // The right edge stays put. QRect::right() is left + width - 1, hence the + 1: with
            // left 100 and width 300, a drag of -50 gives a new width of 350 and a left of 399 + 1
            // - 350 = 50.
            g.setLeft(m_startGeometry.right() + 1 - newWidth);
        }
        if (m_edges & Qt::TopEdge) {
            const int newHeight =
                std::clamp(g.height() - d.y(), minimum.height(), maximum.height());
            // The bottom edge stays put in the same way, also when the height is held at a limit.
            g.setTop(m_startGeometry.bottom() + 1 - newHeight);
        }
        w->setGeometry(g);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_resizing = false;
    }

private:
    Qt::Edges m_edges;
    bool m_resizing = false;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
};

} // namespace

WindowResizeGrips::WindowResizeGrips(QWidget *window) : QObject(window), m_window(window)
{
    for (size_t i = 0; i < kEdges.size(); ++i) {
        m_grips[i] = new Grip(window, kEdges[i]);
        m_grips[i]->setObjectName(QStringLiteral("resizeGrip"));
    }
    // Installed only after all grips exist: creating each one sends the window a ChildAdded event,
    // and place() would then use grips that are still null.
    window->installEventFilter(this);
    place();
}

// Only exact matches count: a combination outside the table, such as top with bottom, gives
// nullptr.
QWidget *WindowResizeGrips::grip(Qt::Edges edges) const
{
    for (size_t i = 0; i < kEdges.size(); ++i) {
        if (kEdges[i] == edges)
            return m_grips[i];
    }
    return nullptr;
}

bool WindowResizeGrips::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
        // A child added later would lie above the grips, so they are raised again.
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            place();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowResizeGrips::place()
{
    if (!m_window)
        return;
    const int w = m_window->width();
    const int h = m_window->height();
    // Equal minimum and maximum sizes mean a window of fixed size, which gets no grips.
    const bool resizable =
        !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        m_window->minimumSize() != m_window->maximumSize();
    // Edges leave room for the corners: in a window of 400 by 300 the top grip starts at x 12 and
    // is 376 wide, and the bottom right corner starts at 388, 288.
    const QRect frames[] = {
        {kCorner, 0, w - 2 * kCorner, kEdge},
        {kCorner, h - kEdge, w - 2 * kCorner, kEdge},
        {0, kCorner, kEdge, h - 2 * kCorner},
        {w - kEdge, kCorner, kEdge, h - 2 * kCorner},
        {0, 0, kCorner, kCorner},
        {w - kCorner, 0, kCorner, kCorner},
        {0, h - kCorner, kCorner, kCorner},
        {w - kCorner, h - kCorner, kCorner, kCorner},
    };
    for (size_t i = 0; i < m_grips.size(); ++i) {
        m_grips[i]->setGeometry(frames[i]);
        m_grips[i]->setVisible(resizable);
        m_grips[i]->raise();
    }
}
