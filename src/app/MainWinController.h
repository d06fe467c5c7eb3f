#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QTimer>
#include <memory>
#include <optional>

class MainScreenVC;
class MainWinController;

// The main window: frameless, its top 60 points are the screen's own title bar. It reports
// resizes, the end of a resize burst and full-screen changes to its controller.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(MainWinController *controller);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    MainWinController *m_controller;
    QTimer m_liveResizeEnd;
    bool m_wasFullScreen = false;
};

struct WindowPlacement
{
    QRectF frame;
    QSizeF minimumSize;
    QSizeF maximumSize;
};

class MainWinController : public QObject
{
    Q_OBJECT
public:
    explicit MainWinController(QObject *parent = nullptr);
    ~MainWinController() override;

    void showWindow();
    void awakeFromNib();
    void changeViewController(int index);
    MainScreenVC *viewController() const { return m_myCurrentViewController; }

    void windowDidResize();
    void windowDidEndLiveResize();
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();

    // Size and origin for a visible screen area of W x H points (single precision).
    static WindowPlacement placementForVisibleSize(QSizeF visible);
    // Tests place the window as if on a screen of this visible size.
    void setVisibleScreenSizeOverride(std::optional<QSizeF> size) { m_screenOverride = size; }
    void placeWindow();

    MainWindow *windowMain() const { return m_windowMain.get(); }
    QWidget *mainScreenView() const { return m_mainScreenView; }
    MainScreenVC *mainScreenViewController() const { return m_mainScreenViewController.get(); }

private:
    std::unique_ptr<MainWindow> m_windowMain;
    QPointer<QWidget> m_mainScreenView;
    MainScreenVC *m_myCurrentViewController = nullptr;
    std::unique_ptr<MainScreenVC> m_mainScreenViewController;
    std::optional<QSizeF> m_screenOverride;
};
