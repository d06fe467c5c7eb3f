#pragma once

#include "app/MainWindow.h"
#include "app/ShellScreen.h"
#include "app/WindowChrome.h"
#include "screen/ScreenServices.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <memory>
#include <optional>

struct WindowPlacement
{
    QRectF frame;
    QSizeF minimumSize;
    QSizeF maximumSize;
};

// Makes the main window and the editing screen in it, and dresses the window; it reaches the
// screen through the ShellScreen it makes for it.
class MainWinController : public QObject
{
    Q_OBJECT
public:
    explicit MainWinController(QObject *parent = nullptr);
    ~MainWinController() override;

    void showWindow();
    void awakeFromNib();
    void changeViewController(int index);

    void windowDidResize();
    void windowDidEndLiveResize();
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();

    // What the editing screen is handed: the text lookup, the alerts, where its photo record goes.
    static ScreenServices screenServices();

    // Size and origin for a visible screen area of W x H points (single precision).
    static WindowPlacement placementForVisibleSize(QSizeF visible);
    // Tests place the window and size its layers as if on a screen of this visible size.
    void setVisibleScreenSizeOverride(std::optional<QSizeF> size) { m_screenOverride = size; }
    // The main screen's visible area (0 x 0 without a screen).
    QSizeF visibleScreenSize() const;
    void placeWindow();
    // The translucent dark layers behind the screen's content and title area.
    const WindowChrome::Layers &effectLayers() const { return m_effectLayers; }

    MainWindow *windowMain() const { return m_windowMain.get(); }
    QWidget *mainScreenView() const { return m_mainScreenView; }
    // The editing screen's calls; all empty until the window is first shown.
    const ShellScreen &screen() const { return m_screen; }
    // The screen itself, for tests that look inside it.
    QObject *screenObject() const { return m_screenObject.get(); }

private:
    std::unique_ptr<MainWindow> m_windowMain;
    QPointer<QWidget> m_mainScreenView;
    std::unique_ptr<QObject> m_screenObject;
    ShellScreen m_screen;
    std::optional<QSizeF> m_screenOverride;
    WindowChrome::Layers m_effectLayers;
};
