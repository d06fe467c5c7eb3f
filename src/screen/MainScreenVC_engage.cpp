// The tips window opened from the Help menu.
#include "engage/DemoWindow.h"
#include "screen/MainScreenVC.h"

#include <QMainWindow>

void MainScreenVC::addDemoWindow()
{
    QWidget *main =
        m_windowMain ? static_cast<QWidget *>(m_windowMain) : (m_view ? m_view->window() : nullptr);
    auto *demo = new DemoWindow(main);
    demo->setMessage(localizedText("ID_ALERT_DEMO_MSG"));
    demo->setButtonTitle(localizedText("OK"));
    demo->setCheckTitle(localizedText("SHOW_TIPS_AGAIN"));
    demo->placeOverMainWindow();
    demo->show();
    demo->raise();
    m_demoWindow = demo;
}
