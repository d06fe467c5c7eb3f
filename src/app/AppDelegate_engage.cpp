// Engagement on the delegate: the launch count and rate alert, tips at start-up, the Help
// menu's links, the recommended-applications list and the decision made when a window closes.
#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "engage/DemoWindow.h"
#include "engage/DesktopEntries.h"
#include "engage/PromotionWindow.h"
#include "engage/PromptPolicy.h"
#include "engage/RatePrompt.h"
#include "engage/RecommendedApps.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace {
// The settings key under which btnQuitApp stores the user's refusal of the recommendations window,
// read again when the main window closes. With a different string, choices already stored would no
// longer be found.
const QString kNotShowPromotion = QStringLiteral("notShowPromotionWindow");
constexpr int kRateAlertDelayMs = 200;
} // namespace

void AppDelegate::checkForRateupPopup()
{
    m_rateAlertScheduled = RatePrompt::countLaunch(QCoreApplication::applicationVersion());
    // The timer has the delegate as its context object, so a delegate destroyed within the 200 ms
    // takes the pending call with it.
    if (m_rateAlertScheduled)
        QTimer::singleShot(kRateAlertDelayMs, this, [this] { showAlertForRateApp(); });
}

void AppDelegate::showAlertForRateApp()
{
    QWidget *window = m_myWindowController ? m_myWindowController->windowMain() : nullptr;
    // The window and the policy are tested when the alert is due, not when it was scheduled: the
    // main window may have been closed or hidden in between. Without a visible window nothing is
    // shown and nothing is recorded.
    if (!window || !window->isVisible() || !PromptPolicy::promptsAllowed() ||
        !RatePrompt::isWanted(QCoreApplication::applicationVersion()))
        return;
    // The same texts as the sheet after an export, in the user's language.
    const auto text = [this](const char *key) {
        return getLocalizedStringForKey(QString::fromLatin1(key));
    };
    auto *alert = new QMessageBox(window);
    alert->setObjectName(QStringLiteral("rateAlert"));
    alert->setIcon(QMessageBox::Question);
    alert->setWindowTitle(text("RATEUS_TITLE"));
    alert->setText(text("RATEUS_TITLE"));
    alert->setInformativeText(text("RATEUS_MSG"));
    QPushButton *yes = alert->addButton(text("YES"), QMessageBox::AcceptRole);
    QPushButton *no = alert->addButton(text("NO"), QMessageBox::RejectRole);
    yes->setObjectName(QStringLiteral("alertYes"));
    no->setObjectName(QStringLiteral("alertNo"));
    // Return declines: going to the store page takes a deliberate choice.
    alert->setDefaultButton(no);
    // The Escape key clicks No, so it reaches alertDidEndClose by the same buttonClicked route as
    // a click would.
    alert->setEscapeButton(no);
    // The message box takes ownership of the check box, and alertDidEndClose reads it back from
    // there.
    alert->setCheckBox(new QCheckBox(text("DONT_REMIND_AGAIN")));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Only No is compared; the other button counts as the default return, which leads to the store
    // page.
    connect(alert, &QMessageBox::buttonClicked, this, [this, alert, no](QAbstractButton *button) {
        alertDidEndClose(alert, button == no ? AlertAlternateReturn : AlertDefaultReturn);
    });
    m_rateAlert = alert;
    // The showing is recorded before there is an answer, because open() returns at once and the
    // answer arrives later through buttonClicked.
    RatePrompt::storeShownForVersion(QCoreApplication::applicationVersion());
    alert->open();
}

QMessageBox *AppDelegate::rateAlert() const
{
    return m_rateAlert;
}

void AppDelegate::alertDidEndClose(QMessageBox *alert, int returnCode)
{
    const QString version = QCoreApplication::applicationVersion();
    // The check box counts with either button, so a user can visit the store page and still turn
    // the reminders off.
    if (alert && alert->checkBox() && alert->checkBox()->isChecked())
        RatePrompt::setTurnedOff(true);
    // No settles the question for this version at once. Yes settles it only when openLinkOrReport
    // returns true, so a page that could not be opened leaves the version unanswered.
    if (returnCode == AlertAlternateReturn) {
        RatePrompt::storeAnsweredForVersion(version);
        return;
    }
    QWidget *window = m_myWindowController ? m_myWindowController->windowMain() : nullptr;
    if (openLinkOrReport(m_linkOpener, m_links.ownStorePage(), window,
                         [this](const QString &key) { return getLocalizedStringForKey(key); }))
        RatePrompt::storeAnsweredForVersion(version);
}

void AppDelegate::showTipsAtLaunch()
{
    if (!PromptPolicy::promptsAllowed() || !DemoWindow::showsAtLaunch())
        return;
    // Once the main window is on screen; the screen opens the tips as for the Help menu.
    QTimer::singleShot(0, this, [] {
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationNames::notificationShowTipsFromMenuTapped));
    });
}

void AppDelegate::showHelp(QObject *)
{
    QWidget *window = m_myWindowController ? m_myWindowController->windowMain() : nullptr;
    // The help that comes with the application opens here, browser or not; a web page (a
    // packager's choice) goes to the desktop, and the user is told when nothing takes it.
    if (m_links.homePage.isLocalFile()) {
        // The window is reused while it is open. It deletes itself on closing, which clears the
        // QPointer, so the next request builds a new one.
        if (!m_helpWindow) {
            m_helpWindow = new HelpWindow(
                m_linkOpener, getLocalizedStringForKey(QStringLiteral("DELETE")), window);
            m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (m_helpWindow->showPage(m_links.homePage.toLocalFile())) {
            m_helpWindow->show();
            m_helpWindow->raise();
            m_helpWindow->activateWindow();
            return;
        }
        // A page that cannot be shown closes the window, which also deletes it, and control falls
        // through to hand the same address to the link opener.
        m_helpWindow->close();
    }
    openLinkOrReport(m_linkOpener, m_links.homePage, window,
                     [this](const QString &key) { return getLocalizedStringForKey(key); });
}

void AppDelegate::helpMenuItemTapped(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    // A sender that is not an action gives -1, a tag AppMenu::build gives to no Help link. An
    // action whose data was never set reads as 0 and therefore opens the help.
    const int tag = action ? action->data().toInt() : -1;
    QUrl url;
    if (tag == 0) {
        showHelp(sender);
        return;
    }
    if (tag == 2) {
        url = m_links.ownStorePage();
    } else if (const RecommendedApps::SourceRow *row = RecommendedApps::rowForHelpTag(tag)) {
        url = m_links.app(QString::fromUtf8(row->appName)).url;
    } else {
        return;
    }
    QWidget *window = m_myWindowController ? m_myWindowController->windowMain() : nullptr;
    openLinkOrReport(m_linkOpener, url, window,
                     [this](const QString &key) { return getLocalizedStringForKey(key); });
}

bool AppDelegate::isApplicationInstalledWithName(const QString &name) const
{
    // A folder list that has been set replaces the standard folders entirely, even when it is
    // empty.
    return DesktopEntries::exists(name, m_applicationFolders
                                            ? *m_applicationFolders
                                            : DesktopEntries::standardFolders().applications);
}

void AppDelegate::promotionWindowSetup()
{
    auto textForKey = [this](const QString &key) { return getLocalizedStringForKey(key); };
    // The list is rebuilt on each call, so the installed check and the texts are current, while
    // the window below is made once and only given the new pages.
    m_arrOurApps = RecommendedApps::buildList(m_links, textForKey, [this](const QString &name) {
        return isApplicationInstalledWithName(name);
    });
    if (!m_windowPromotion) {
        m_windowPromotion = std::make_unique<PromotionWindow>(
            [this](const QUrl &url) { return m_linkOpener && m_linkOpener(url); }, textForKey);
        // Quitting from the recommendations goes through btnQuitApp, which saves the "don't show"
        // choice before the application ends.
        connect(m_windowPromotion.get(), &PromotionWindow::quitTapped, this,
                [this](QObject *sender) { btnQuitApp(sender); });
    }
    m_windowPromotion->setupPageControl(m_arrOurApps);
}

void AppDelegate::showPromotionWindow()
{
    // promotionWindowSetup must have run first, since it creates the window used here.
    PromotionWindow *window = m_windowPromotion.get();
    window->hide();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window in the area left free by panels. For an area of 1920 x 1080 at the
        // origin the centre is (959, 539), so an 800 x 600 window goes to (559, 239).
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->startTurningPages();
}

// Decides what a closed window means: the main window offers the recommendations or ends the
// application, the recommendations window ends it, and other windows change nothing.
void AppDelegate::handleWindowClose_Main(const QString &windowClassName, ClosingWindow kind)
{
    qInfo("closing Window Class %s", qPrintable(windowClassName));
    switch (kind) {
    case ClosingWindow::Main:
        // The recommendations only where a user can see them; otherwise closing ends.
        if (!QSettings().value(kNotShowPromotion).toBool() && !m_arrOurApps.isEmpty() &&
            PromptPolicy::promptsAllowed()) {
            qInfo("showing recommended applications");
            // The test above used the list from an earlier setup; this call refreshes it, so it
            // has to be tested again before showing.
            promotionWindowSetup();
            // Everything offered may have been installed since start-up.
            if (!m_arrOurApps.isEmpty()) {
                showPromotionWindow();
                // Returning without terminate() keeps the application running until the
                // recommendations window is closed or its quit is tapped.
                return;
            }
        }
        terminate();
        return;
    case ClosingWindow::Promotion:
        btnQuitApp(m_windowPromotion.get());
        return;
    case ClosingWindow::Other:
        return;
    }
}

void AppDelegate::btnQuitApp(QObject *)
{
    if (m_windowPromotion && m_windowPromotion->isDontShowChecked()) {
        QSettings settings;
        // Only true is ever written here, so an unchecked box leaves the stored value as it was.
        // The sync writes it out before terminate() ends the application.
        settings.setValue(kNotShowPromotion, true);
        settings.sync();
    }
    terminate();
}
