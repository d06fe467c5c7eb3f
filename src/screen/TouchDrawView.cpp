#include "screen/TouchDrawView.h"

#include "app/NotificationCenter.h"
#include "app/NotificationNames.h"

TouchDrawView::TouchDrawView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void TouchDrawView::enterEvent(QEnterEvent *event)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationNames::notificationMouseIn));
    QWidget::enterEvent(event);
}

void TouchDrawView::leaveEvent(QEvent *event)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationNames::notificationMouseout));
    QWidget::leaveEvent(event);
}
