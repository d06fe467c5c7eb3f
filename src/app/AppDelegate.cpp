/*
 * Runs the application from launch to its end: it opens the main window with its menus, passes
 * menu commands on and decides what closing a window means. Photo and tips commands go out as
 * notifications, so this code needs no knowledge of who carries them out. Window closes are caught
 * by an event filter on the whole application, sorted by kind and handled later from the event
 * queue. Each way of quitting here ends in terminate(). The active and disabled flags live in the
 * shared AppState. Until applicationDidFinishLaunching has made the window controller,
 * mainWindow() and mainMenu() give null.
 */
#include "app/AppDelegate.h"

#include "app/DarkLook.h"
#include "app/MainWinController.h"
#include "base/AppState.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "engage/PromotionWindow.h"
#include "imagefiles/PhotoFile.h"
#include "screen/RememberedSettings.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenuBar>
#include <QWidget>

using namespace NotificationNames;

// Not an owner: it points to the delegate constructed last, and a destructor clears it only if it
// still points to that same delegate.
static AppDelegate *s_shared = nullptr;

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    s_shared = this;
    // These functions read the members when they are called, not now, so the prompts see the links
    // that are loaded only at launch.
    EngagementPrompts::Shell shell;
    shell.window = [this] { return mainWindow(); };
    shell.text = [this](const QString &key) { return getLocalizedStringForKey(key); };
    // The written return type makes the lambda hand out the member itself; without it the lambda
    // would return a copy.
    shell.links = [this]() -> const EngageLinks & { return m_links; };
    shell.opener = [this]() -> const LinkOpener & { return m_linkOpener; };
    shell.quit = [this](QObject *sender) { btnQuitApp(sender); };
    m_prompts = std::make_unique<EngagementPrompts>(std::move(shell));
    m_terminate = [] { QCoreApplication::quit(); };
    m_linkOpener = &DesktopLinks::openWithDesktop;
    // The menus follow a language switch at once, as the screen does.
    NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(notificationUpdateLanguage), this,
        [this](const QVariantMap &) { setLocalizedStrings(); });
    // The application object must exist before the delegate: without it the dark look, the event
    // filter and the tracking of the active state are all left out.
    if (qApp) {
        DarkLook::install();
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    // Hidden, inactive and suspended all count as resigning; only the active state
                    // is told apart.
                    if (state == Qt::ApplicationActive)
                        applicationDidBecomeActive();
                    else
                        applicationWillResignActive();
                });
    }
}

AppDelegate::~AppDelegate()
{
    // The filter goes first, so that a window closing during the teardown below cannot reach
    // handleWindowClose, which uses m_prompts unchecked. The prompts go before the window
    // controller because their functions ask for its window.
    if (qApp)
        qApp->removeEventFilter(this);
    m_prompts.reset();
    m_myWindowController.reset();
    if (s_shared == this)
        s_shared = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return s_shared;
}

void AppDelegate::applicationDidFinishLaunching()
{
    setIsAppActive(true);
    // Closing the main window ends the application or shows the recommendations; the delegate
    // decides, not the last window's closing.
    if (qApp)
        qApp->setQuitOnLastWindowClosed(false);
    RememberedSettings::checkFile();
    // Language and links are loaded before the window opens. The remembered state can be put back
    // only afterwards, since restoreRemembered is reached through the controller's screen.
    m_language.loadAtLaunch();
    m_links = EngageLinks::load();
    openMainWindow(this);
    if (const ShellScreen &screen = m_myWindowController->screen(); screen.restoreRemembered)
        screen.restoreRemembered();
    m_prompts->setUpRecommendations();
    m_prompts->countLaunch();
    setLocalizedStrings();
    m_prompts->showTipsAtLaunch();
}

void AppDelegate::applicationDidBecomeActive()
{
    setIsAppActive(true);
}

void AppDelegate::applicationWillResignActive()
{
    setIsAppActive(false);
    // The cursor is changed rather than restored, so the stack of override cursors keeps its depth
    // and a later restoreOverrideCursor still matches its own set call.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

void AppDelegate::openMainWindow(QObject *)
{
    // Only the first call makes the controller and builds the menus; later calls just show the
    // window again, so the menus are not built twice. The handlers capture this delegate, which
    // owns the controller and so outlives the window's use of them.
    if (!m_myWindowController) {
        m_myWindowController = std::make_unique<MainWinController>();
        m_myWindowController->showWindow();
        AppMenu::Handlers handlers;
        handlers.open = [this](QObject *sender) { openTapped(sender); };
        handlers.close = [this](QObject *sender) { closeTapped(sender); };
        handlers.save = [this](QObject *sender) { saveTapped(sender); };
        handlers.saveAs = [this](QObject *sender) { saveAsTapped(sender); };
        handlers.quit = [this](QObject *sender) { quitTapped(sender); };
        handlers.tips = [this](QObject *sender) { showTips(sender); };
        handlers.help = [this](QObject *sender) { showHelp(sender); };
        handlers.about = [this](QObject *sender) { orderFrontStandardAboutPanel(sender); };
        handlers.link = [this](QObject *sender) { helpMenuItemTapped(sender); };
        handlers.language = [this](QAction *item) { btnSetLanguageAction(item); };
        AppMenu::build(
            m_myWindowController->windowMain(), this, m_myWindowController->screen(), handlers,
            [this](const QString &key) { return getLocalizedStringForKey(key); }, *this);
        return;
    }
    m_myWindowController->showWindow();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Every dialog and menu, whoever opens it, follows the screen's dark look.
    if (event->type() == QEvent::Polish && watched->isWidgetType())
        DarkLook::polish(static_cast<QWidget *>(watched));
    // The platform's window-will-close notification, for any window. The main window waits
    // while the screen asks about an unexported mask; its answer closes it again.
    if (event->type() == QEvent::Close && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow()) {
        if (m_myWindowController && watched == m_myWindowController->windowMain()) {
            const ShellScreen &screen = m_myWindowController->screen();
            // Asked before anything else, so a close that is held back neither remembers the
            // window nor starts the quitting. Ignoring the event is what keeps the window open: a
            // close event starts out accepted, and returning true alone would still let the window
            // hide.
            if (screen.holdsClose && screen.holdsClose(static_cast<QWidget *>(watched))) {
                event->ignore();
                return true;
            }
            if (screen.rememberWindow)
                screen.rememberWindow();
        }
        handleWindowClose(watched);
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::handleWindowClose(QObject *window)
{
    // Name and kind are taken now because the window may be deleted before the queued call runs;
    // the lambda therefore holds no pointer to it. Closing the About box, for example, passes on
    // "AboutBox" and Other, which leads to a log line and nothing more.
    const QString className = QString::fromLatin1(window->metaObject()->className());
    ClosingWindow kind = ClosingWindow::Other;
    if (m_myWindowController && window == m_myWindowController->windowMain())
        kind = ClosingWindow::Main;
    else if (m_prompts->window() && window == m_prompts->window())
        kind = ClosingWindow::Promotion;
    // Handled after the close that announced it has finished.
    QMetaObject::invokeMethod(
        this, [this, className, kind] { windowClosed(className, kind); }, Qt::QueuedConnection);
}

void AppDelegate::windowClosed(const QString &windowClassName, ClosingWindow kind)
{
    qInfo("closing Window Class %s", qPrintable(windowClassName));
    switch (kind) {
    case ClosingWindow::Main:
        // When recommendations are offered, the application keeps running without its main window,
        // and closing the promotion window then ends it through the case below.
        if (!m_prompts->offerRecommendations())
            terminate();
        return;
    case ClosingWindow::Promotion:
        btnQuitApp(m_prompts->window());
        return;
    case ClosingWindow::Other:
        return;
    }
}

// Quits without asking; the question belongs to quitTapped. The choice in the prompts is kept
// first, while the application is still running.
void AppDelegate::btnQuitApp(QObject *)
{
    m_prompts->keepDontShowChoice();
    terminate();
}

void AppDelegate::terminate()
{
    // Runs before the event loop is told to stop. By default m_terminate is
    // QCoreApplication::quit, which only asks the loop to end, so control still returns to the
    // caller.
    applicationWillTerminate();
    if (m_terminate)
        m_terminate();
}

void AppDelegate::openTapped(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationOpenPhotoFromMenuTapped));
}

void AppDelegate::closeTapped(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationClosePhotoFromMenuTapped));
}

void AppDelegate::quitTapped(QObject *sender)
{
    // A screen that sets no question lets the application quit at once.
    if (!m_myWindowController || !m_myWindowController->screen().askBeforeQuitting) {
        btnQuitApp(sender);
        return;
    }
    // The answer may come after the sender is gone; the guarded pointer is then null, which
    // btnQuitApp accepts because it does not use its argument.
    QPointer<QObject> guard(sender);
    m_myWindowController->screen().askBeforeQuitting([this, guard] { btnQuitApp(guard); });
}

void AppDelegate::saveTapped(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationSavePhotoFromMenuTapped));
}

void AppDelegate::saveAsTapped(QObject *)
{
    // The same notification as for a plain save; only the SAVE_AS entry tells observers the two
    // apart.
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationSavePhotoFromMenuTapped),
        {{QString::fromLatin1(SAVE_AS), true}});
}

void AppDelegate::showTips(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationShowTipsFromMenuTapped));
}

bool AppDelegate::isUiDisabled() const
{
    return AppState::shared().isUiDisabled();
}

void AppDelegate::setIsUiDisabled(bool disabled)
{
    AppState::shared().setIsUiDisabled(disabled);
}

bool AppDelegate::isAppActive() const
{
    return AppState::shared().isAppActive();
}

void AppDelegate::setIsAppActive(bool active)
{
    AppState::shared().setIsAppActive(active);
}

void AppDelegate::btnSetLanguageAction(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    // A sender that is no QAction, or null, gives -1. The menu texts are not set here but by the
    // observer of notificationUpdateLanguage.
    m_language.switchTo(action ? action->data().toInt() : -1);
}

void AppDelegate::setLocalizedStrings()
{
    // An open About box and help window speak the new language as well.
    if (m_aboutBox)
        m_aboutBox->setLocalizedStrings();
    if (m_helpWindow)
        m_helpWindow->setCloseText(getLocalizedStringForKey(QStringLiteral("DELETE")));
    // Both the menu bar and the prompts' window are fetched anew on each call, and the menu bar is
    // null before the main window exists.
    AppMenu::setTexts(mainMenu(), m_prompts->window(),
                      [this](const QString &key) { return getLocalizedStringForKey(key); });
}

QMenuBar *AppDelegate::mainMenu() const
{
    if (!m_myWindowController || !m_myWindowController->windowMain())
        return nullptr;
    // Found by object name, so the name given to the menu bar where it is built must stay
    // "mainMenu"; otherwise this returns null.
    return m_myWindowController->windowMain()->findChild<QMenuBar *>(QStringLiteral("mainMenu"));
}

QWidget *AppDelegate::mainWindow() const
{
    return m_myWindowController ? m_myWindowController->windowMain() : nullptr;
}
