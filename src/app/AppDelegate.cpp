#include "app/AppDelegate.h"

#include "app/DarkLook.h"
#include "app/MainWinController.h"
#include "base/AppState.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "engage/PromotionWindow.h"
#include "imagefiles/PhotoFile.h"
#include "l10n/LanguageMenu.h"
#include "l10n/LanguageTables.h"
#include "screen/MainScreenVC.h"
#include "screen/RememberedSettings.h"
#include "screen/ScreenComforts.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

using namespace NotificationNames;

static AppDelegate *s_shared = nullptr;

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_languages(std::make_unique<LanguageTables>())
{
    s_shared = this;
    m_terminate = [] { QCoreApplication::quit(); };
    m_linkOpener = &DesktopLinks::openWithDesktop;
    // The menus follow a language switch at once, as the screen does.
    NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(notificationUpdateLanguage), this,
        [this](const QVariantMap &) { setLocalizedStrings(); });
    if (qApp) {
        DarkLook::install();
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        applicationDidBecomeActive();
                    else
                        applicationWillResignActive();
                });
    }
}

AppDelegate::~AppDelegate()
{
    if (qApp)
        qApp->removeEventFilter(this);
    m_windowPromotion.reset();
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
    m_languages->loadLanguageDict();
    // The language the user chose last time, over the system's.
    if (const auto tag = RememberedSettings::number(RememberedSettings::kLanguage, 0,
                                                    double(LanguageMenu::items.size() - 1)))
        m_languages->setLanguageByTag(int(*tag));
    m_links = EngageLinks::load();
    openMainWindow(this);
    if (MainScreenVC *screen = m_myWindowController->mainScreenViewController())
        screen->comforts()->restoreRemembered();
    promotionWindowSetup();
    checkForRateupPopup();
    setLocalizedStrings();
    showTipsAtLaunch();
}

void AppDelegate::applicationDidBecomeActive()
{
    setIsAppActive(true);
}

void AppDelegate::applicationWillResignActive()
{
    setIsAppActive(false);
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

void AppDelegate::openMainWindow(QObject *)
{
    if (!m_myWindowController) {
        m_myWindowController = std::make_unique<MainWinController>();
        m_myWindowController->showWindow();
        buildMainMenu();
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
        MainScreenVC *screen =
            m_myWindowController ? m_myWindowController->mainScreenViewController() : nullptr;
        if (screen && watched == m_myWindowController->windowMain() &&
            screen->comforts()->holdsClose(static_cast<QWidget *>(watched))) {
            event->ignore();
            return true;
        }
        if (screen && watched == m_myWindowController->windowMain())
            screen->comforts()->rememberWindow();
        handleWindowClose(watched);
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::handleWindowClose(QObject *window)
{
    const QString className = QString::fromLatin1(window->metaObject()->className());
    ClosingWindow kind = ClosingWindow::Other;
    if (m_myWindowController && window == m_myWindowController->windowMain())
        kind = ClosingWindow::Main;
    else if (m_windowPromotion && window == m_windowPromotion.get())
        kind = ClosingWindow::Promotion;
    // Handled after the close that announced it has finished.
    QMetaObject::invokeMethod(
        this, [this, className, kind] { handleWindowClose_Main(className, kind); },
        Qt::QueuedConnection);
}

void AppDelegate::terminate()
{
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
    MainScreenVC *screen =
        m_myWindowController ? m_myWindowController->mainScreenViewController() : nullptr;
    if (!screen) {
        btnQuitApp(sender);
        return;
    }
    QPointer<QObject> guard(sender);
    screen->comforts()->askBeforeLosingWork(ScreenComforts::Loss::Quit,
                                            [this, guard] { btnQuitApp(guard); });
}

void AppDelegate::saveTapped(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationSavePhotoFromMenuTapped));
}

void AppDelegate::saveAsTapped(QObject *)
{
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
