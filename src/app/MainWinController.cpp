#include "app/MainWinController.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "screen/MainScreenVC.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

using namespace NotificationNames;

MainWindow::MainWindow(MainWinController *controller) : m_controller(controller)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("MainWindow"));
    // Qt reports no end of an interactive resize; a short pause after the last step stands for it.
    m_liveResizeEnd.setSingleShot(true);
    m_liveResizeEnd.setInterval(200);
    connect(&m_liveResizeEnd, &QTimer::timeout, this,
            [this] { m_controller->windowDidEndLiveResize(); });
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_controller->windowDidResize();
    m_liveResizeEnd.start();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool full = isFullScreen();
    if (full == m_wasFullScreen)
        return;
    m_wasFullScreen = full;
    if (full)
        m_controller->windowDidEnterFullScreen();
    else
        m_controller->windowDidExitFullScreen();
}

MainWinController::MainWinController(QObject *parent) : QObject(parent) {}

MainWinController::~MainWinController()
{
    // The screen's views live inside the window; drop the controller first.
    m_mainScreenViewController.reset();
}

void MainWinController::showWindow()
{
    // The window is made, and the screen installed in it, on the first showing.
    if (!m_windowMain) {
        m_windowMain = std::make_unique<MainWindow>(this);
        auto *central = new QWidget(m_windowMain.get());
        central->setObjectName(QStringLiteral("mainScreenView"));
        m_windowMain->setCentralWidget(central);
        m_mainScreenView = central;
        awakeFromNib();
    }
    m_windowMain->show();
    m_windowMain->raise();
    m_windowMain->activateWindow();
}

void MainWinController::awakeFromNib()
{
    changeViewController(0);
}

void MainWinController::changeViewController(int index)
{
    if (m_myCurrentViewController && m_myCurrentViewController->isViewLoaded())
        m_myCurrentViewController->view()->setParent(nullptr);
    if (index == 0) {
        if (!m_mainScreenViewController)
            m_mainScreenViewController = std::make_unique<MainScreenVC>();
        m_myCurrentViewController = m_mainScreenViewController.get();
        m_myCurrentViewController->setObjectName(QStringLiteral("MainScreenVC"));
    }
    if (!m_myCurrentViewController)
        return;
    QWidget *view = m_myCurrentViewController->view();
    auto *layout = new QVBoxLayout(m_mainScreenView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setGeometry(0, 0, m_mainScreenView->width(), m_mainScreenView->height());
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(notificationSetupHeader),
        {{QString::fromLatin1(WINDOW_OBJECT), QVariant::fromValue<QObject *>(m_windowMain.get())}});
    m_windowMain->setAttribute(Qt::WA_TranslucentBackground, false);
    m_windowMain->setStyleSheet(QStringLiteral("QMainWindow#MainWindow { background: black; }"));
    placeWindow();
}

WindowPlacement MainWinController::placementForVisibleSize(QSizeF visible)
{
    const float W = float(visible.width());
    const float H = float(visible.height());
    const float w = std::max(0.9f * W, 1220.0f);
    const float h = std::max(0.9f * H, 700.0f);
    const float margin = (1.0f - 0.9f) / 2.0f;
    WindowPlacement p;
    p.frame = QRectF(margin * W, margin * H, w, h);
    p.minimumSize = QSizeF(1220, 700);
    p.maximumSize = QSizeF(W, H);
    return p;
}

void MainWinController::placeWindow()
{
    QSizeF visible(0, 0);
    if (m_screenOverride) {
        visible = *m_screenOverride;
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        visible = screen->availableGeometry().size();
    }
    const WindowPlacement p = placementForVisibleSize(visible);
    m_windowMain->setMinimumSize(p.minimumSize.toSize());
    // A screen smaller than the minimum would make the limits contradict; the minimum wins.
    m_windowMain->setMaximumSize(p.maximumSize.toSize().expandedTo(p.minimumSize.toSize()));
    m_windowMain->setGeometry(p.frame.toRect());
}

void MainWinController::windowDidResize()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowResized));
}

void MainWinController::windowDidEndLiveResize()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowEndResizing));
}

void MainWinController::windowDidEnterFullScreen()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowEndResizing));
}

void MainWinController::windowDidExitFullScreen()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notificationWindowEndResizing));
}
