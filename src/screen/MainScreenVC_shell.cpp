// The title bar, the menu's handlers and window resizing.
#include "screen/CanvasController.h"
#include "screen/MainScreenVC.h"

#include <QMainWindow>

void MainScreenVC::setupTitleBarViewForWindow(QMainWindow *window)
{
    m_windowMain = window;
    // The window moves and zooms from its title area, and lays its effect layers behind it.
    m_ui.vwTopContainer->setGeometry(0, 0, window->width(), kTitleBarHeight);
    m_ui.vwTopContainer->setCursor(Qt::ArrowCursor);
    m_windowButtons->setImages();
    m_ui.mainBG->hide();
    layoutViews();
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

void MainScreenVC::windowisResizing()
{
    resizeImageToFitContainer(m_document->photo());
}

void MainScreenVC::windowEndResizing()
{
    if (!m_state->hasTool())
        return;
    m_canvas->keepSteps();
    adjustPaintEraseview();
}
