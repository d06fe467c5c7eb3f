#pragma once

#include "controls/VAVRoundWindow.h"

#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class DemoAnimation;

// The tips window: the animation of the workflow, the message below it, a check box to keep
// showing tips at start-up and a button that closes it. A rounded tool window of the main
// window, it stays centred over it while that window moves or changes size. It takes the
// keyboard when it opens: Escape closes it, Return presses OK.
class DemoWindow : public VAVRoundWindow
{
    Q_OBJECT
public:
    explicit DemoWindow(QWidget *mainWindow);

    // Centred over the main window (origin + half the size difference on each axis).
    void placeOverMainWindow();
    void setMessage(const QString &text);
    void setButtonTitle(const QString &text);
    void setCheckTitle(const QString &text);
    // Stores the check box's choice for the next start-up.
    void btnLaunchAppTapped(QObject *sender);

    // Whether tips show at start-up: until the user turns the check box off.
    static bool showsAtLaunch();

    QPointer<DemoAnimation> imgGifDemo;
    QPointer<QLabel> lblDemoMsg;
    QPointer<QCheckBox> btnCheckShowTipsAgain;
    QPointer<QPushButton> btnLaunchApp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The window takes the size its contents ask for, so the text never runs into the picture.
    void fitContents();
};
