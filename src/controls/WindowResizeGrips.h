#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>

// Thin grips along the edges and at the corners of a frameless window: dragging one resizes
// the window through the window manager (so its snapping and limits apply), or directly where
// no window manager offers that. The grips stay on top of the window's content and step aside
// while the window is maximised or full screen.
class WindowResizeGrips : public QObject
{
    Q_OBJECT
public:
    // Grip thickness along an edge, and the side of a corner's square, in points.
    static constexpr int kEdge = 5;
    static constexpr int kCorner = 12;

    explicit WindowResizeGrips(QWidget *window);

    // The grip for one edge or corner (Qt::TopEdge | Qt::LeftEdge and so on).
    QWidget *grip(Qt::Edges edges) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    std::array<QWidget *, 8> m_grips{};
};
