/*
 * Decides when to show the rate alert, the tips and the window of recommended applications, and
 * acts on the answers. Each of the three is offered only while PromptPolicy allows prompts and the
 * user's stored choices do not rule it out. The main window, texts, links and link opener come
 * from the Shell's callbacks. setUpRecommendations() has to run before the main window closes:
 * offerRecommendations() gives up on an empty list before it would rebuild it.
 */
#include "app/EngagementPrompts.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "engage/DemoWindow.h"
#include "engage/DesktopEntries.h"
#include "engage/PromotionWindow.h"
#include "engage/PromptPolicy.h"
#include "engage/RatePrompt.h"
#include "engage/RecommendedApps.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace {
const QString kNotShowPromotion = QStringLiteral("notShowPromotionWindow");
constexpr int kRateAlertDelayMs = 200;
} // namespace

EngagementPrompts::EngagementPrompts(Shell shell, QObject *parent)
    : QObject(parent), m_shell(std::move(shell))
{
}

// Defined here, where PromotionWindow is a complete type, as the unique_ptr needs to delete it.
EngagementPrompts::~EngagementPrompts() = default;

void EngagementPrompts::countLaunch()
{
    // The flag keeps what was decided at the count; it stays true after the alert has been shown
    // or skipped.
    m_rateAlertScheduled = RatePrompt::countLaunch(QCoreApplication::applicationVersion());
    if (m_rateAlertScheduled)
        QTimer::singleShot(kRateAlertDelayMs, this, [this] { showRateAlert(); });
}

void EngagementPrompts::showRateAlert()
{
    QWidget *window = m_shell.window();
    // Checked when the timer fires, not when it is set, since the main window may be missing or
    // hidden by then. Nothing is stored as shown in that case.
    if (!window || !window->isVisible() || !PromptPolicy::promptsAllowed() ||
        !RatePrompt::isWanted(QCoreApplication::applicationVersion()))
        return;
    // The same texts as the sheet after an export, in the user's language.
    const auto text = [this](const char *key) { return m_shell.text(QString::fromLatin1(key)); };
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
    // The Escape key clicks No, so it reaches rateAlertAnswered() as a refusal.
    alert->setEscapeButton(no);
    alert->setCheckBox(new QCheckBox(text("DONT_REMIND_AGAIN")));
    alert->setWindowModality(Qt::WindowModal);
    // The alert deletes itself once closed; m_rateAlert is a QPointer, so rateAlert() then gives
    // null instead of a dangling pointer.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::buttonClicked, this,
            [this, alert, no](QAbstractButton *button) { rateAlertAnswered(alert, button == no); });
    m_rateAlert = alert;
    // Stored before the alert opens, so the version counts as shown even if no button is ever
    // clicked. open() returns at once and the answer comes through the connection above.
    RatePrompt::storeShownForVersion(QCoreApplication::applicationVersion());
    alert->open();
}

QMessageBox *EngagementPrompts::rateAlert() const
{
    return m_rateAlert;
}

void EngagementPrompts::rateAlertAnswered(QMessageBox *alert, bool declined)
{
    const QString version = QCoreApplication::applicationVersion();
    // The check box is read before the answers part ways, so "do not remind" holds with Yes as
    // well as with No.
    if (alert && alert->checkBox() && alert->checkBox()->isChecked())
        RatePrompt::setTurnedOff(true);
    if (declined) {
        RatePrompt::storeAnsweredForVersion(version);
        return;
    }
    // A Yes counts as answered only when openLinkOrReport() returns true; otherwise the version
    // stays unanswered.
    if (openLinkOrReport(m_shell.opener(), m_shell.links().ownStorePage(), m_shell.window(),
                         m_shell.text))
        RatePrompt::storeAnsweredForVersion(version);
}

void EngagementPrompts::showTipsAtLaunch()
{
    if (!PromptPolicy::promptsAllowed() || !DemoWindow::showsAtLaunch())
        return;
    // Once the main window is on screen; the screen opens the tips as for the Help menu.
    QTimer::singleShot(0, this, [] {
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationNames::notificationShowTipsFromMenuTapped));
    });
}

bool EngagementPrompts::isInstalled(const QString &name) const
{
    // Folders set through setApplicationFolders() replace the standard ones entirely, and an empty
    // list counts as set.
    return DesktopEntries::exists(name, m_applicationFolders
                                            ? *m_applicationFolders
                                            : DesktopEntries::standardFolders().applications);
}

void EngagementPrompts::setUpRecommendations()
{
    // Built anew on each call, so applications installed in the meantime are judged again. The
    // window below is made once and only gets its pages replaced.
    m_recommendations = RecommendedApps::buildList(
        m_shell.links(), m_shell.text, [this](const QString &name) { return isInstalled(name); });
    if (!m_window) {
        m_window = std::make_unique<PromotionWindow>(
            [this](const QUrl &url) {
                // The opener is fetched at each click, and an unset one gives false instead of
                // being called.
                const LinkOpener &opener = m_shell.opener();
                return opener && opener(url);
            },
            m_shell.text);
        connect(m_window.get(), &PromotionWindow::quitTapped, this,
                [this](QObject *sender) { m_shell.quit(sender); });
    }
    m_window->setupPageControl(m_recommendations);
}

bool EngagementPrompts::offerRecommendations()
{
    // The recommendations only where a user can see them; otherwise closing ends.
    if (QSettings().value(kNotShowPromotion).toBool() || m_recommendations.isEmpty() ||
        !PromptPolicy::promptsAllowed())
        return false;
    qInfo("showing recommended applications");
    setUpRecommendations();
    // Everything offered may have been installed since start-up.
    if (m_recommendations.isEmpty())
        return false;
    showWindow();
    return true;
}

void EngagementPrompts::showWindow()
{
    // m_window must exist here; offerRecommendations() sees to that by calling
    // setUpRecommendations() first.
    PromotionWindow *window = m_window.get();
    window->hide();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window: in an area of 1920 x 1040 at 0,0 the centre is 959,519, so a window
        // of 800 x 600 goes to 559,219. With no screen it stays where it was.
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->startTurningPages();
}

void EngagementPrompts::keepDontShowChoice()
{
    // Only a checked box is written; an unchecked one leaves the stored value untouched. sync()
    // writes it out at once, as the application is about to end.
    if (m_window && m_window->isDontShowChecked()) {
        QSettings settings;
        settings.setValue(kNotShowPromotion, true);
        settings.sync();
    }
}
