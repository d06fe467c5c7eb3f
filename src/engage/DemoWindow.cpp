#include "engage/DemoWindow.h"

#include "engage/DemoAnimation.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

DemoWindow::DemoWindow(QWidget *mainWindow) : QDialog(mainWindow, Qt::Tool)
{
    setObjectName(QStringLiteral("demoWin"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new DemoAnimation(this));
    lblDemoMsg = new QLabel(this);
    lblDemoMsg->setObjectName(QStringLiteral("lblDemoMsg"));
    lblDemoMsg->setWordWrap(true);
    layout->addWidget(lblDemoMsg);
    btnCheckShowTipsAgain = new QCheckBox(this);
    btnCheckShowTipsAgain->setObjectName(QStringLiteral("btnCheckShowTipsAgain"));
    btnCheckShowTipsAgain->setChecked(true);
    layout->addWidget(btnCheckShowTipsAgain);
    btnLaunchApp = new QPushButton(this);
    btnLaunchApp->setObjectName(QStringLiteral("btnLaunchApp"));
    btnLaunchApp->setDefault(true);
    connect(btnLaunchApp, &QPushButton::clicked, this, [this] {
        btnLaunchAppTapped(btnLaunchApp);
        close();
    });
    layout->addWidget(btnLaunchApp, 0, Qt::AlignRight);
    adjustSize();
}

void DemoWindow::placeOverMainWindow()
{
    QWidget *main = parentWidget();
    if (!main)
        return;
    const QRect m = main->frameGeometry();
    move(m.x() + (m.width() - width()) / 2, m.y() + (m.height() - height()) / 2);
}

void DemoWindow::setMessage(const QString &text)
{
    lblDemoMsg->setText(text);
}

void DemoWindow::setButtonTitle(const QString &text)
{
    btnLaunchApp->setText(text);
}

void DemoWindow::setCheckTitle(const QString &text)
{
    btnCheckShowTipsAgain->setText(text);
}

void DemoWindow::btnLaunchAppTapped(QObject *)
{
    if (!btnCheckShowTipsAgain->isChecked())
        QSettings().setValue(QStringLiteral("notShowTipsWindow"), true);
}
