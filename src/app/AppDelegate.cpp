#include "app/AppDelegate.h"

#include "app/MainWinController.h"
#include "base/AppState.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "imagefiles/PhotoFile.h"
#include "l10n/LanguageTables.h"
#include "screen/MainScreenVC.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QSettings>
#include <QTimer>
#include <QWidget>

using namespace NotificationNames;

static AppDelegate *s_shared = nullptr;

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_languages(std::make_unique<LanguageTables>())
{
    s_shared = this;
    m_terminate = [] { QCoreApplication::quit(); };
    if (qApp) {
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
    m_languages->loadLanguageDict();
    openMainWindow(this);
    promotionWindowSetup();
    checkForRateupPopup();
    setLocalizedStrings();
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
    // The platform's window-will-close notification, for any window.
    if (event->type() == QEvent::Close && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow())
        handleWindowClose(watched);
    return QObject::eventFilter(watched, event);
}

void AppDelegate::handleWindowClose(QObject *window)
{
    const QString className = QString::fromLatin1(window->metaObject()->className());
    const bool isMain = m_myWindowController && window == m_myWindowController->windowMain();
    // Handled after the close that announced it has finished.
    QMetaObject::invokeMethod(
        this, [this, className, isMain] { handleWindowClose_Main(className, isMain); },
        Qt::QueuedConnection);
}

void AppDelegate::handleWindowClose_Main(const QString &windowClassName, bool isMainWindow)
{
    qInfo("closing Window Class %s", qPrintable(windowClassName));
    if (!isMainWindow)
        return;
    const bool notShow = QSettings().value(QStringLiteral("notShowPromotionWindow")).toBool();
    // Without a window to show the recommendations in, closing the main window must still end
    // the application rather than leave it running with no window.
    if (!notShow && !m_arrOurApps.isEmpty() && windowPromotion) {
        qInfo("showing recommended applications");
        promotionWindowSetup();
        windowPromotion->show();
        windowPromotion->raise();
    } else {
        terminate();
    }
}

void AppDelegate::btnQuitApp(QObject *)
{
    terminate();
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

void AppDelegate::saveTapped(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationSavePhotoFromMenuTapped));
}

void AppDelegate::saveAsTapped(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationSavePhotoFromMenuTapped));
}

void AppDelegate::showTips(QObject *)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationShowTipsFromMenuTapped));
}

void AppDelegate::promotionWindowSetup()
{
    // No other applications are recommended in this build, so the list stays empty and
    // closing the main window ends the application.
}

void AppDelegate::checkForRateupPopup()
{
    QSettings settings;
    const int count = settings.value(QStringLiteral("appOpenedCount"), 0).toInt();
    settings.setValue(QStringLiteral("appOpenedCount"), count + 1);
    if (settings.value(QStringLiteral("appVersion")).toString() ==
        QCoreApplication::applicationVersion())
        settings.setValue(QStringLiteral("appOpenedCount"), 0);
    settings.sync();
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
