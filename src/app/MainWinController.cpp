/*
 * Makes the main window on its first showing, puts the editing screen into it and places it on the
 * display. showWindow() leads through awakeFromNib() to changeViewController(), which makes the
 * screen, lays its view into the container, announces it and dresses the window. The screen is
 * owned as a plain QObject and used through the ShellScreen callbacks, which hold bare pointers to
 * it. In the other direction, MainWindow reports size and full-screen changes here, and they go
 * out as notifications.
 */
#include "app/MainWinController.h"

#include "app/AppDelegate.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "controls/IMGButton.h"
#include "screen/MainScreenVC.h"
#include "screen/ScreenComforts.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

using namespace NotificationNames;

MainWinController::MainWinController(QObject *parent) : QObject(parent) {}

MainWinController::~MainWinController()
{
    // The screen's views live inside the window; drop the screen first.
    m_screen = {};
    // The callbacks are cleared before this, because they point at the object being deleted.
    m_screenObject.reset();
}

void MainWinController::showWindow()
{
    // The window is made, and the screen installed in it, on the first showing.
    if (!m_windowMain) {
        m_windowMain = std::make_unique<MainWindow>(this);
        auto *central = new QWidget(m_windowMain.get());
        central->setObjectName(QStringLiteral("mainScreenView"));
        m_windowMain->setCentralWidget(central);
        // The container takes the window's first size before the screen is laid into it.
        m_windowMain->layout()->activate();
        m_mainScreenView = central;
        awakeFromNib();
    }
    // Later calls come straight here: they bring the window forward without placing it again.
    m_windowMain->show();
    m_windowMain->raise();
    m_windowMain->activateWindow();
}

void MainWinController::awakeFromNib()
{
    changeViewController(0);
}

namespace {
// The shell's side of the editing screen.
ShellScreen shellOf(MainScreenVC *screen)
{
    // Each callback captures the bare screen pointer, so a copy of the ShellScreen must not be
    // called after the screen is gone.
    ShellScreen shell;
    shell.view = [screen] { return screen->view(); };
    shell.windowParts = [screen] { return screen->windowParts(); };
    shell.recentMenu = [screen](QMenu *parent) {
        return screen->comforts()->buildRecentMenu(parent);
    };
    shell.menus = [screen](QMenuBar *bar) { return screen->comforts()->buildMenus(bar); };
    shell.setMenuBar = [screen](QMenuBar *bar) { screen->setMenuBar(bar); };
    shell.restoreRemembered = [screen] { screen->comforts()->restoreRemembered(); };
    shell.holdsClose = [screen](QWidget *window) { return screen->comforts()->holdsClose(window); };
    shell.rememberWindow = [screen] { screen->comforts()->rememberWindow(); };
    shell.askBeforeQuitting = [screen](std::function<void()> quit) {
        screen->comforts()->askBeforeLosingWork(ScreenComforts::Loss::Quit, std::move(quit));
    };
    shell.openPhoto = [screen](const QString &path) { screen->photoDraggedWithPath(path); };
    return shell;
}
} // namespace

void MainWinController::changeViewController(int index)
{
    if (m_screen.view)
        m_screen.view()->setParent(nullptr);
    // Index 0 is the only one that makes a screen, and it does so once. With another index and no
    // screen yet, the method ends at the next test.
    if (index == 0 && !m_screenObject) {
        auto screen = std::make_unique<MainScreenVC>(screenServices());
        screen->setObjectName(QStringLiteral("MainScreenVC"));
        m_screen = shellOf(screen.get());
        m_screenObject = std::move(screen);
    }
    if (!m_screen.view)
        return;
    QWidget *view = m_screen.view();
    auto *layout = new QVBoxLayout(m_mainScreenView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The layout would size the view only when it is next activated; set by hand, the view has the
    // container's size before the notification goes out.
    view->setGeometry(0, 0, m_mainScreenView->width(), m_mainScreenView->height());
    // Sent once the view sits in the window. The window travels as a QObject pointer, so a
    // receiver has to cast it back.
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationSetupHeader),
        {{QString::fromLatin1(WINDOW_OBJECT), QVariant::fromValue<QObject *>(m_windowMain.get())}});
    const ShellScreen::WindowParts parts = m_screen.windowParts();
    // The layers are given the visible screen size, not the window's, and so follow the test
    // override as well.
    m_effectLayers =
        WindowChrome::installEffectLayers(view, parts.background, parts.photoBackground,
                                          parts.titleArea, parts.header, visibleScreenSize());
    // MainWindow filters the events of this area and its children, including those added later, to
    // drag and zoom the window.
    m_windowMain->setTitleArea(parts.titleArea);
    // The photo buttons are disabled while no photo is open: they show dimmed images then.
    for (IMGButton *button : parts.photoButtons) {
        if (!button)
            continue;
        // An off image named "x" gives "x-disabled", used for both the on and the off state. The
        // off image must therefore be set before this runs.
        const QString dimmed = button->imgOffState_En() + QStringLiteral("-disabled");
        button->setImgOffStateDis_En(dimmed);
        button->setImgOnStateDis_En(dimmed);
    }
    // Black behind everything; see-through only where a compositor made the window translucent.
    m_windowMain->setStyleSheet(QStringLiteral("QMainWindow#MainWindow { background: black; }"));
    // Comes before showWindow() calls show(), so the window first appears at its final size and
    // place.
    placeWindow();
}

ScreenServices MainWinController::screenServices()
{
    // The application's side of the screen's collaborators.
    ScreenServices services;
    // The callbacks capture nothing of the controller and look the application up at each call.
    // Without one, a text falls back to its key, a link reports false and the store page is an
    // empty URL.
    services.text = [](const QString &key) {
        const AppDelegate *app = AppDelegate::shared();
        return app ? app->getLocalizedString(key) : key;
    };
    services.alert = &windowModalAlert;
    services.photoTaken = [](const std::shared_ptr<PhotoFile> &record) {
        if (AppDelegate *app = AppDelegate::shared())
            app->setSelectedImageFile(record);
    };
    services.uiDisabledChanged = [](bool disabled) {
        if (AppDelegate *app = AppDelegate::shared())
            app->setIsUiDisabled(disabled);
    };
    services.openLink = [](const QUrl &url) {
        const AppDelegate *app = AppDelegate::shared();
        return app && app->linkOpener() && app->linkOpener()(url);
    };
    services.ownStorePage = [] {
        const AppDelegate *app = AppDelegate::shared();
        return app ? app->links().ownStorePage() : QUrl();
    };
    return services;
}

WindowPlacement MainWinController::placementForVisibleSize(QSizeF visible)
{
    const float W = float(visible.width());
    const float H = float(visible.height());
    // Nine tenths of the screen, but not below the minimum. For 1920 x 1080 that is 1728 x 972, if
    // the minimum is smaller, with the origin at 96,54 from the margin of 0.05. The origin stays
    // at 5 per cent even where the minimum decides the size.
    const float w = std::max(0.9f * W, float(MainWindow::kMinimumSize.width()));
    const float h = std::max(0.9f * H, float(MainWindow::kMinimumSize.height()));
    const float margin = (1.0f - 0.9f) / 2.0f;
    WindowPlacement p;
    p.frame = QRectF(margin * W, margin * H, w, h);
    p.minimumSize = QSizeF(MainWindow::kMinimumSize);
    p.maximumSize = QSizeF(W, H);
    return p;
}

QSizeF MainWinController::visibleScreenSize() const
{
    if (m_screenOverride)
        return *m_screenOverride;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().size();
    // With 0 x 0 the placement falls back to the minimum size at 0,0.
    return QSizeF(0, 0);
}

void MainWinController::placeWindow()
{
    const WindowPlacement p = placementForVisibleSize(visibleScreenSize());
    m_windowMain->setMinimumSize(p.minimumSize.toSize());
    // A screen smaller than the minimum would make the limits contradict; the minimum wins.
    m_windowMain->setMaximumSize(p.maximumSize.toSize().expandedTo(p.minimumSize.toSize()));
    // The frame fits the limits just set: each side is the larger of 0.9 of the screen and the
    // minimum, which cannot exceed the larger of the full screen and the minimum.
    m_windowMain->setGeometry(p.frame.toRect());
}

void MainWinController::windowDidResize()
{
    // Sent at each resize step, so what listens here runs many times during one drag.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowResized));
}

void MainWinController::windowDidEndLiveResize()
{
    // Called by MainWindow's timer, 200 ms after the last resize step.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowEndResizing));
}

void MainWinController::windowDidEnterFullScreen()
{
    // A change to or from full screen counts as a finished resize. If it also resizes the window,
    // the timer sends the same notification again, so listeners must bear repeats.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowEndResizing));
}

void MainWinController::windowDidExitFullScreen()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowEndResizing));
}
