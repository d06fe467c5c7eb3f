// The tips window opened from the Help menu, the rate button and the after-export rate sheet.
#include "engage/DemoWindow.h"
#include "engage/RateUsPrompt.h"
#include "screen/MainScreenVC.h"

#include <QBoxLayout>
#include <QMainWindow>

void MainScreenVC::addDemoWindow()
{
    // The cast gives both branches one type, as a QPointer and a plain pointer have none in common
    // here. Before the view is built viewWindow() is null too, and the tips window gets no parent.
    QWidget *main = m_windowMain ? static_cast<QWidget *>(m_windowMain) : viewWindow();
    auto *demo = new DemoWindow(main);
    demo->setMessage(localizedText("ID_ALERT_DEMO_MSG"));
    demo->setButtonTitle(localizedText("OK"));
    demo->setCheckTitle(localizedText("SHOW_TIPS_AGAIN"));
    demo->placeOverMainWindow();
    demo->show();
    demo->raise();
    m_demoWindow = demo;
}

// The prompt is made once and kept, while each call adds a new button.
void MainScreenVC::buildRateButton()
{
    if (!m_ratePrompt) {
        const LinkOpener opener =
            m_services.openLink ? m_services.openLink : LinkOpener(&DesktopLinks::openWithDesktop);
        // The text callback looks the key up at each call and falls back to the key itself when
        // there is no text service.
        m_ratePrompt = new RateUsPrompt(
            opener, m_services.ownStorePage ? m_services.ownStorePage() : QUrl(),
            [this](const QString &key) { return m_services.text ? m_services.text(key) : key; },
            this);
    }
    // At the right end of the photo information bar; its title comes with the screen's texts.
    auto *button = new HoverButton(m_ui.vwBottom);
    button->setObjectName(QStringLiteral("btnRateUs"));
    button->setStyleSheet(QStringLiteral("QPushButton { color: #9fa2ff; background: transparent;"
                                         " border: none; padding: 1px 6px; }"
                                         "QPushButton:hover { color: #c6c8ff; }"));
    if (auto *row = qobject_cast<QBoxLayout *>(m_ui.vwBottom->layout()))
        row->addWidget(button);
    // btnRateUs is read at the click, not now, so assigning it after the connection is fine.
    QObject::connect(button, &QPushButton::clicked, this, [this] { btnRateMeTapped(btnRateUs); });
    btnRateUs = button;
}

// Needs the prompt from buildRateButton, as does btnRateMeTapped. After an export it runs from a
// 200 ms timer.
void MainScreenVC::showAlertForRateApp()
{
    m_ui.progressBar->hide();
    QWidget *window = m_windowMain ? static_cast<QWidget *>(m_windowMain) : viewWindow();
    m_ratePrompt->showAlertForRateApp(window);
}

void MainScreenVC::btnRateMeTapped(QObject *sender)
{
    m_ratePrompt->btnRateMeTapped(sender);
}

// Null until buildRateButton has made the prompt.
RateUsSheet *MainScreenVC::winRateUs() const
{
    return m_ratePrompt ? m_ratePrompt->winRateUs() : nullptr;
}
