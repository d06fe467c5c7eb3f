// Window-level buttons, the menu's handlers and window resizing.
#include "controls/IMGButton.h"
#include "screen/MainScreenVC.h"

#include <QMainWindow>

void MainScreenVC::setupTitleBarViewForWindow(QMainWindow *window)
{
    m_windowMain = window;
    // The window moves and zooms from its title area, and lays its effect layers behind it.
    m_ui.vwTopContainer->setGeometry(0, 0, window->width(), kTitleBarHeight);
    m_ui.vwTopContainer->setCursor(Qt::ArrowCursor);
    setWindowButtonImages();
    m_ui.mainBG->hide();
    layoutViews();
}

void MainScreenVC::setWindowButtonImages()
{
    const std::pair<IMGButton *, QString> buttons[] = {
        {m_ui.btnCloseWindow, QStringLiteral("close")},
        {m_ui.btnMinimizeWindow, QStringLiteral("min")},
        {m_ui.btnZoomWindow, QStringLiteral("max")}};
    for (const auto &[button, name] : buttons) {
        button->setImgOffState_En(name + QStringLiteral("-normal"));
        button->setImgOnState_En(name + QStringLiteral("-press"));
        button->setImgMouseHover(name + QStringLiteral("-hover"));
    }
}

void MainScreenVC::btnOpenFileFromMenuTapped()
{
    m_intake->openPanel(m_ui.btnAddPhoto);
}

void MainScreenVC::btncloseFileFromMenuTapped()
{
    btnCloseWindowTapped(m_ui.btnCloseWindow);
}

void MainScreenVC::btnSaveFileFromMenuTapped()
{
    m_exportFlow->saveFromMenu(false);
}

void MainScreenVC::btnSaveAsFileFromMenuTapped()
{
    m_exportFlow->saveFromMenu(true);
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
    if (isRunningAlgorithm()) {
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
    resizeImageToFitContainer(m_document->photo());
}

void MainScreenVC::windowEndResizing()
{
    if (!m_state->hasTool())
        return;
    keepCanvasSteps();
    adjustPaintEraseview();
}
