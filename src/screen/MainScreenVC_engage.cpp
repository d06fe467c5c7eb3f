// The tips window opened from the Help menu.
#include "app/AppDelegate.h"
#include "engage/DemoWindow.h"
#include "screen/MainScreenVC.h"

#include <QMainWindow>

void MainScreenVC::addDemoWindow()
{
    QWidget *main =
        m_windowMain ? static_cast<QWidget *>(m_windowMain) : (m_view ? m_view->window() : nullptr);
    auto *demo = new DemoWindow(main);
    if (AppDelegate *app = AppDelegate::shared()) {
        demo->setMessage(app->getLocalizedString(QStringLiteral("ID_ALERT_DEMO_MSG")));
        demo->setButtonTitle(app->getLocalizedString(QStringLiteral("OK")));
        demo->setCheckTitle(app->getLocalizedString(QStringLiteral("SHOW_TIPS_AGAIN")));
    }
    demo->placeOverMainWindow();
    demo->show();
    demo->raise();
    m_demoWindow = demo;
}
