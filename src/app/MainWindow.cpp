#include "app/MainWindow.h"

#include "app/MainWinController.h"
#include "controls/WindowResizeGrips.h"
#include "controls/WindowSystem.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

MainWindow::MainWindow(MainWinController *controller) : m_controller(controller)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("MainWindow"));
    // The title bar is the window's own; the title still names it to the desktop's window list
    // and to assistive tools.
    setWindowTitle(QGuiApplication::applicationDisplayName());
    resize(kInitialSize);
    // The window's pixels carry alpha only where a compositor shows it; the choice is made
    // before the native window exists.
    if (WindowSystem::compositingActive())
        setAttribute(Qt::WA_TranslucentBackground);
    m_grips = new WindowResizeGrips(this);

    auto *fullScreen = new QAction(this);
    fullScreen->setObjectName(QStringLiteral("actionFullScreen"));
    QList<QKeySequence> keys{QKeySequence(Qt::Key_F11)};
    for (const QKeySequence &k : QKeySequence::keyBindings(QKeySequence::FullScreen)) {
        if (!keys.contains(k))
            keys << k;
    }
    fullScreen->setShortcuts(keys);
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    connect(fullScreen, &QAction::triggered, this, &MainWindow::toggleFullScreen);
    addAction(fullScreen);

    // Keyboard access to every menu command, as desktops here give it: F10 opens the first
    // menu, the arrow keys go on through the items, the submenus and the other menus.
    auto *menus = new QAction(this);
    menus->setObjectName(QStringLiteral("actionMenuKeys"));
    menus->setShortcut(QKeySequence(Qt::Key_F10));
    menus->setShortcutContext(Qt::WindowShortcut);
    connect(menus, &QAction::triggered, this, &MainWindow::openFirstMenu);
    addAction(menus);

    // Qt reports no end of an interactive resize; a short pause after the last step stands for it.
    m_liveResizeEnd.setSingleShot(true);
    m_liveResizeEnd.setInterval(200);
    connect(&m_liveResizeEnd, &QTimer::timeout, this,
            [this] { m_controller->windowDidEndLiveResize(); });
}

void MainWindow::setTitleArea(QWidget *titleArea)
{
    m_titleArea = titleArea;
    takeIntoTitleArea(titleArea);
}

void MainWindow::takeIntoTitleArea(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return;
    // Filters installed last run first: these run before any the parts had already.
    widget->installEventFilter(this);
    for (QObject *child : widget->children())
        takeIntoTitleArea(child);
}

bool MainWindow::isTitlePassive(QObject *watched, const QPoint &position) const
{
    // The menus' popups are children of the menu bar but windows of their own: their clicks
    // are their items'.
    if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->window() != this)
        return false;
    if (qobject_cast<QAbstractButton *>(watched) || qobject_cast<QLineEdit *>(watched) ||
        qobject_cast<QAbstractSlider *>(watched))
        return false;
    // The menu bar's free stretch belongs to the title area; its menus do not.
    if (auto *bar = qobject_cast<QMenuBar *>(watched))
        return bar->actionAt(position) == nullptr;
    return true;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        takeIntoTitleArea(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton || !isTitlePassive(watched, me->position().toPoint()))
            break;
        m_titlePressed = true;
        m_movingItself = false;
        m_pressGlobal = me->globalPosition().toPoint();
        m_pressWindowPos = pos();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_titlePressed)
            break;
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint global = me->globalPosition().toPoint();
        if (!m_movingItself) {
            if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
                return true;
            // The window manager moves the window (and snaps it) where it can, from where the
            // pointer is now; else we do.
            if (QWindow *handle = windowHandle(); handle && handle->startSystemMove()) {
                // The press's implicit grab would keep the pointer from the window manager.
                handle->setMouseGrabEnabled(false);
                m_titlePressed = false;
                return true;
            }
            m_movingItself = true;
        }
        move(m_pressWindowPos + global - m_pressGlobal);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_titlePressed) {
            m_titlePressed = false;
            m_movingItself = false;
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton || !isTitlePassive(watched, me->position().toPoint()))
            break;
        m_titlePressed = false;
        zoom();
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openFirstMenu()
{
    auto *bar = findChild<QMenuBar *>();
    if (!bar)
        return;
    for (QAction *menu : bar->actions()) {
        if (menu->isVisible() && menu->isEnabled() && menu->menu()) {
            bar->setActiveAction(menu);
            return;
        }
    }
}

void MainWindow::zoom()
{
    if (isFullScreen())
        toggleFullScreen();
    else if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void MainWindow::toggleFullScreen()
{
    if (isFullScreen()) {
        if (m_maximizedBeforeFullScreen)
            showMaximized();
        else
            showNormal();
        return;
    }
    m_maximizedBeforeFullScreen = isMaximized();
    showFullScreen();
}

bool MainWindow::event(QEvent *event)
{
    // Where a compositor offers it, what shows through is blurred.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
        WindowSystem::requestBlurBehind(windowHandle());
    return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_controller->windowDidResize();
    m_liveResizeEnd.start();
}

void MainWindow::changeEvent(QEvent *event)
{
    Qt::WindowStates previous;
    if (event->type() == QEvent::WindowStateChange)
        previous = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    applyStateWithoutWindowManager(previous);
    const bool full = isFullScreen();
    if (full == m_wasFullScreen)
        return;
    m_wasFullScreen = full;
    if (full)
        m_controller->windowDidEnterFullScreen();
    else
        m_controller->windowDidExitFullScreen();
}

void MainWindow::applyStateWithoutWindowManager(Qt::WindowStates previous)
{
    // A window manager sizes a maximised or full-screen window; with none, asking changes only
    // the state, so the window takes the size itself.
    if (m_applyingState || !isVisible() || WindowSystem::windowManagerRunning())
        return;
    QScreen *screen = this->screen();
    if (!screen)
        return;
    constexpr Qt::WindowStates zoomed = Qt::WindowMaximized | Qt::WindowFullScreen;
    const Qt::WindowStates now = windowState();
    if (!(previous & zoomed))
        m_userGeometry = geometry();
    QRect target;
    if (now & Qt::WindowFullScreen)
        target = screen->geometry();
    else if (now & Qt::WindowMaximized)
        target = screen->availableGeometry();
    else if (previous & zoomed)
        target = m_userGeometry;
    if (!target.isValid() || target == geometry())
        return;
    m_applyingState = true;
    // Qt takes a new geometry for the end of maximised or full screen: the state is set again.
    setGeometry(target);
    setWindowState(now);
    m_applyingState = false;
}
