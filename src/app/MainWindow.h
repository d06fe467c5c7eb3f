#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

class MainWinController;
class WindowResizeGrips;

// The main window: frameless, with the application's own title area and window buttons. It can
// be resized from every edge and corner, moved and zoomed from its title area, and put in full
// screen with F11; where no window manager answers for these, it does them itself. F10 opens its
// menus to the keyboard. While a compositor runs it is translucent, so its dark effect layers
// show the desktop through. It reports resizes, the end of a resize burst and full-screen
// changes to its controller.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The window's size before it is first placed, the size its layers are made against.
    static constexpr QSize kInitialSize{1220, 700};
    // The smallest the window gets: within a 1280 x 720 screen at single scale and a 1920 x 1080
    // one at double (960 x 540 points), with room for a desktop's panel and dock beside it. The
    // settings column scrolls where its rows do not fit.
    static constexpr QSize kMinimumSize{900, 500};

    explicit MainWindow(MainWinController *controller);

    // The title area: dragging any of its parts that is not a control moves the window, a
    // double-click zooms it. Parts added to it later take part as well.
    void setTitleArea(QWidget *titleArea);
    // Between the user size and the largest size; out of full screen first.
    void zoom();
    void toggleFullScreen();
    // The menu bar's first menu, open for the arrow keys (F10).
    void openFirstMenu();

    WindowResizeGrips *resizeGrips() const { return m_grips; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void takeIntoTitleArea(QObject *object);
    bool isTitlePassive(QObject *watched, const QPoint &position) const;
    void applyStateWithoutWindowManager(Qt::WindowStates previous);

    MainWinController *m_controller;
    WindowResizeGrips *m_grips = nullptr;
    QTimer m_liveResizeEnd;
    bool m_wasFullScreen = false;
    bool m_maximizedBeforeFullScreen = false;
    bool m_applyingState = false;
    QPointer<QWidget> m_titleArea;
    // A press on the title area that may become a move once the mouse travels far enough.
    bool m_titlePressed = false;
    bool m_movingItself = false;
    QPoint m_pressGlobal;
    QPoint m_pressWindowPos;
    // The user size, restored when the window manager is not there to do it.
    QRect m_userGeometry;
};
