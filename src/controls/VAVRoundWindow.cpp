/*
 * Keeps a frameless window's content inside a rounded outline by one of two means. An overlay
 * child that stays above the content view erases the corner pixels after the content has painted.
 * Where nothing composites the windows, a shape mask cuts the corners as well. Showing and
 * resizing both choose the mask anew, and installing a view or resizing raises the overlay again.
 */
#include "controls/VAVRoundWindow.h"

#include "controls/WindowSystem.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

// Drawn above the content: wipes what lies outside the rounded rectangle, with smooth edges.
class CornerEraser : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // This mode removes what is already painted in proportion to the source's alpha, so black
        // serves only as a fully opaque colour.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inside;
        inside.addRoundedRect(rect(), VAVRoundWindow::kCornerRadius, VAVRoundWindow::kCornerRadius);
        p.fillPath(outside.subtracted(inside), Qt::black);
    }
};

QRegion roundedRegion(const QRect &rect, int radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

VAVRoundWindow::VAVRoundWindow(const QRect &contentRect, Qt::WindowFlags styleMask, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setStyleMask(styleMask);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(contentRect);
    // Qt holds back a hidden widget's resize event until it is shown, so resizeEvent, which uses
    // m_corners unchecked, finds it set.
    m_corners = new CornerEraser(this);
    // The overlay covers the whole content, which would otherwise get no mouse input.
    m_corners->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_corners->setGeometry(rect());
}

void VAVRoundWindow::setStyleMask(Qt::WindowFlags styleMask)
{
    // Only the kind of window and staying on top are kept; title, frame and buttons never show.
    Qt::WindowFlags kind = styleMask & Qt::WindowType_Mask;
    // Qt::Widget is the zero value, meaning no window type was given; with a parent it would make
    // this an embedded child.
    if (kind == Qt::Widget)
        kind = Qt::Window;
    // setWindowFlags hides a window that is showing, so a later change of style must be followed
    // by show().
    setWindowFlags(kind | (styleMask & Qt::WindowStaysOnTopHint) | Qt::FramelessWindowHint);
}

void VAVRoundWindow::setContentView(QWidget *view)
{
    // The former view is only hidden: it remains a child of this window and is deleted with it
    // unless it is given another parent.
    if (m_contentView && m_contentView != view)
        m_contentView->hide();
    m_contentView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
    // A newly parented child is placed above its siblings, so the overlay has to be raised after
    // the view is installed.
    m_corners->raise();
    updateCorners();
}

void VAVRoundWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
    m_corners->setGeometry(rect());
    m_corners->raise();
    updateCorners();
}

void VAVRoundWindow::showEvent(QShowEvent *event)
{
    updateCorners();
    QWidget::showEvent(event);
}

void VAVRoundWindow::updateCorners()
{
    // Transparent pixels show as black without a compositor: cut the corners from the shape.
    if (WindowSystem::compositingActive())
        clearMask();
    else
        setMask(roundedRegion(rect(), int(kCornerRadius)));
}
