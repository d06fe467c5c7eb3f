/*
 * Runs the rate sheet from the decision to show it to the storing of the answer.
 * showAlertForRateApp() checks the conditions and opens the sheet, whose signals return to the yes
 * and no handlers, and both finish it through endSheet(). The permanent rate button opens the same
 * page without touching the preferences.
 */
#include "engage/RateUsPrompt.h"

#include "engage/PromptPolicy.h"
#include "engage/RatePrompt.h"
#include "engage/RateUsSheet.h"

#include <QCoreApplication>
#include <QWidget>

RateUsPrompt::RateUsPrompt(LinkOpener opener, QUrl ownStorePage, TextForKey textForKey,
                           QObject *parent)
    : QObject(parent), m_opener(std::move(opener)), m_ownStorePage(std::move(ownStorePage)),
      m_textForKey(std::move(textForKey))
{
}

RateUsSheet *RateUsPrompt::winRateUs() const
{
    return m_winRateUs;
}

void RateUsPrompt::showAlertForRateApp(QWidget *window)
{
    // The last condition prevents a second sheet while one is still open.
    if (!window || !PromptPolicy::promptsAllowed() ||
        !RatePrompt::isWanted(QCoreApplication::applicationVersion()) || m_winRateUs)
        return;
    m_window = window;
    // Stored before the sheet opens, so it counts as shown however it ends.
    RatePrompt::storeShownForVersion(QCoreApplication::applicationVersion());
    auto *sheet = new RateUsSheet(window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setTexts(m_textForKey);
    connect(sheet, &RateUsSheet::yesTapped, this, &RateUsPrompt::btnYesOnRateUsTapped);
    connect(sheet, &RateUsSheet::noTapped, this, &RateUsPrompt::btnNoOnRateUsTapped);
    m_winRateUs = sheet;
    sheet->open();
}

void RateUsPrompt::endSheet()
{
    if (!m_winRateUs)
        return;
    // Read before the sheet is closed and its pointer cleared.
    if (m_winRateUs->isDontAskChecked())
        RatePrompt::setTurnedOff(true);
    m_winRateUs->close();
    // The deletion comes later from the event loop; clearing the pointer now makes a repeated
    // endSheet() do nothing.
    m_winRateUs = nullptr;
}

void RateUsPrompt::btnYesOnRateUsTapped(QObject *)
{
    // The sheet goes first, so a message about a failed link does not appear on top of it.
    endSheet();
    // Only an opened page counts as an answer; after a failure "appVersion" keeps its old value.
    if (openLinkOrReport(m_opener, m_ownStorePage, m_window, m_textForKey))
        RatePrompt::storeAnsweredForVersion(QCoreApplication::applicationVersion());
}

void RateUsPrompt::btnNoOnRateUsTapped(QObject *)
{
    // "appVersion" stays; the sheet was shown for this version, so it does not come again
    // until the next one.
    endSheet();
}

void RateUsPrompt::btnRateMeTapped(QObject *sender)
{
    // A sender that is not a widget gives null, and the window of the last sheet, if there is one,
    // is used instead.
    auto *widget = qobject_cast<QWidget *>(sender);
    openLinkOrReport(m_opener, m_ownStorePage, widget ? widget->window() : m_window.data(),
                     m_textForKey);
}
