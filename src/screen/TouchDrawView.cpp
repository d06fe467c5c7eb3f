#include "screen/TouchDrawView.h"

#include <QCursor>

TouchDrawView::TouchDrawView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

// Covering this view with the canvas sends it a leave while the pointer stays over the photo;
// only a pointer that really left counts.
static bool pointerInside(const QWidget *view)
{
    return view->rect().contains(view->mapFromGlobal(QCursor::pos()));
}

void TouchDrawView::enterEvent(QEnterEvent *event)
{
    if (pointerInside(this))
        Q_EMIT pointerEntered();
    QWidget::enterEvent(event);
}

void TouchDrawView::leaveEvent(QEvent *event)
{
    if (!pointerInside(this))
        Q_EMIT pointerLeft();
    QWidget::leaveEvent(event);
}
