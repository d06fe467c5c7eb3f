/*
 * Connects the editing screen to the rating prompt and the tips window through the callbacks in
 * Screen. The constructor makes the prompt and the rate button, whose click goes to the prompt;
 * the window is asked for anew at each offer, so it may appear after construction.
 */
#include "screen/ScreenOffers.h"

#include "controls/HoverButton.h"
#include "engage/DemoWindow.h"
#include "engage/RateUsPrompt.h"

// The prompt is built from m_screen, not from the moved-from parameter, so m_screen must stay
// declared before m_prompt.
ScreenOffers::ScreenOffers(Screen screen, QObject *parent)
    : QObject(parent), m_screen(std::move(screen)),
      m_prompt(new RateUsPrompt(m_screen.openLink, m_screen.ownStorePage, m_screen.text, this))
{
    // At the right end of the photo information bar; its title comes with the screen's texts.
    auto *button = new HoverButton;
    button->setObjectName(QStringLiteral("btnRateUs"));
    button->setStyleSheet(QStringLiteral("QPushButton { color: #9fa2ff; background: transparent;"
                                         " border: none; padding: 1px 6px; }"
                                         "QPushButton:hover { color: #c6c8ff; }"));
    m_screen.placeRateButton(button);
    connect(button, &QPushButton::clicked, this,
            [this] { m_prompt->btnRateMeTapped(m_rateButton); });
    m_rateButton = button;
}

void ScreenOffers::offerRating()
{
    m_prompt->showAlertForRateApp(m_screen.window());
}

RateUsSheet *ScreenOffers::rateSheet() const
{
    return m_prompt->winRateUs();
}

// Each call makes a new window, with its texts set before it is placed and shown.
void ScreenOffers::showTips()
{
    auto *demo = new DemoWindow(m_screen.window());
    demo->setMessage(m_screen.text(QStringLiteral("ID_ALERT_DEMO_MSG")));
    demo->setButtonTitle(m_screen.text(QStringLiteral("OK")));
    demo->setCheckTitle(m_screen.text(QStringLiteral("SHOW_TIPS_AGAIN")));
    demo->placeOverMainWindow();
    demo->show();
    demo->raise();
}
