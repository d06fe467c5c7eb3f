// Window-level buttons, the menu's handlers and window resizing.
#include "controls/IMGButton.h"
#include "screen/MainScreenVC.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace {
// Dragging the title bar moves the frameless window.
class TitleBarMover : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            auto *widget = static_cast<QWidget *>(watched);
            if (me->button() == Qt::LeftButton && widget->window()->windowHandle()) {
                widget->window()->windowHandle()->startSystemMove();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto *widget = static_cast<QWidget *>(watched);
            QWidget *w = widget->window();
            w->isMaximized() ? w->showNormal() : w->showMaximized();
            return true;
        }
        return false;
    }
};
} // namespace

void MainScreenVC::setupTitleBarViewForWindow(QMainWindow *window)
{
    m_windowMain = window;
    vwTopContainer->setGeometry(0, 0, window->width(), kTitleBarHeight);
    headerBG->installEventFilter(new TitleBarMover(headerBG));
    lblAppTitle->installEventFilter(new TitleBarMover(lblAppTitle));
    vwTopContainer->setCursor(Qt::ArrowCursor);
    btnCloseWindow->setImgOffState_En(QStringLiteral("close-normal"));
    btnCloseWindow->setImgOnState_En(QStringLiteral("close-press"));
    btnCloseWindow->setImgMouseHover(QStringLiteral("close-hover"));
    btnMinimizeWindow->setImgOffState_En(QStringLiteral("min-normal"));
    btnMinimizeWindow->setImgOnState_En(QStringLiteral("min-press"));
    btnMinimizeWindow->setImgMouseHover(QStringLiteral("min-hover"));
    btnZoomWindow->setImgOffState_En(QStringLiteral("max-normal"));
    btnZoomWindow->setImgOnState_En(QStringLiteral("max-press"));
    btnZoomWindow->setImgMouseHover(QStringLiteral("max-hover"));
    mainBG->hide();
    layoutViews();
}

void MainScreenVC::btnOpenFileFromMenuTapped()
{
    btnAddPhotoTapped(btnAddPhoto);
}

void MainScreenVC::btncloseFileFromMenuTapped()
{
    btnCloseWindowTapped(btnCloseWindow);
}

void MainScreenVC::btnSaveFileFromMenuTapped()
{
    btnExportDenoisedImageTapped(btnExport);
}

void MainScreenVC::btnCloseWindowTapped(QObject *)
{
    if (m_windowMain)
        m_windowMain->close();
}

void MainScreenVC::btnMinimizeWindowTapped(QObject *)
{
    if (m_windowMain)
        m_windowMain->showMinimized();
}

void MainScreenVC::btnZoomWindowTapped(QObject *sender)
{
    if (m_isRunningAlgorithm) {
        if (auto *button = qobject_cast<QAbstractButton *>(sender)) {
            button->setCheckable(true);
            button->setChecked(true);
        }
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(sender))
        button->setChecked(false);
    if (!m_windowMain)
        return;
    if (m_windowMain->isMaximized())
        m_windowMain->showNormal();
    else
        m_windowMain->showMaximized();
}

void MainScreenVC::windowisResizing()
{
    resizeImageToFitContainer(m_inputImage);
}

void MainScreenVC::windowEndResizing()
{
    if (m_toolType != ToolPaint && m_toolType != ToolErase)
        return;
    keepCanvasSteps();
    adjustPaintEraseview();
}
