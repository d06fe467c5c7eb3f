#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;

// The tips window: a short animation of a brush blurring what it paints, a message, a check box
// to keep showing tips and a button that closes it. It stays attached to the main window.
class DemoWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DemoWindow(QWidget *mainWindow);

    // Centred over the main window (origin + half the size difference on each axis).
    void placeOverMainWindow();
    void setMessage(const QString &text);
    void setButtonTitle(const QString &text);
    void setCheckTitle(const QString &text);
    void btnLaunchAppTapped(QObject *sender);

    QPointer<QLabel> lblDemoMsg;
    QPointer<QCheckBox> btnCheckShowTipsAgain;
    QPointer<QPushButton> btnLaunchApp;
};
