#include "engage/DemoWindow.h"

#include "engage/DemoAnimation.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {
const QString kNotShowTips = QStringLiteral("notShowTipsWindow");
}

DemoWindow::DemoWindow(QWidget *mainWindow) : QDialog(mainWindow, Qt::Tool)
{
    setObjectName(QStringLiteral("demoWin"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(12);
    // The window takes the size its contents ask for, so the text never runs into the picture.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    imgGifDemo = new DemoAnimation(this);
    layout->addWidget(imgGifDemo);

    lblDemoMsg = new QLabel(this);
    lblDemoMsg->setObjectName(QStringLiteral("lblDemoMsg"));
    lblDemoMsg->setWordWrap(true);
    lblDemoMsg->setFixedWidth(DemoAnimation::kSize.width());
    lblDemoMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblDemoMsg);

    auto *row = new QHBoxLayout;
    btnCheckShowTipsAgain = new QCheckBox(this);
    btnCheckShowTipsAgain->setObjectName(QStringLiteral("btnCheckShowTipsAgain"));
    btnCheckShowTipsAgain->setChecked(showsAtLaunch());
    row->addWidget(btnCheckShowTipsAgain, 1);
    btnLaunchApp = new QPushButton(this);
    btnLaunchApp->setObjectName(QStringLiteral("btnLaunchApp"));
    btnLaunchApp->setDefault(true);
    connect(btnLaunchApp, &QPushButton::clicked, this, [this] {
        btnLaunchAppTapped(btnLaunchApp);
        close();
    });
    row->addWidget(btnLaunchApp);
    layout->addLayout(row);

    if (mainWindow)
        mainWindow->installEventFilter(this);
}

bool DemoWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeOverMainWindow();
    return QDialog::eventFilter(watched, event);
}

void DemoWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placeOverMainWindow();
}

void DemoWindow::placeOverMainWindow()
{
    QWidget *main = parentWidget();
    if (!main)
        return;
    // The layout decides the size; settle it before centring.
    if (layout())
        layout()->activate();
    const QRect m = main->frameGeometry();
    const QSize own = frameGeometry().size().expandedTo(size());
    move(m.x() + (m.width() - own.width()) / 2, m.y() + (m.height() - own.height()) / 2);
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
    QSettings settings;
    if (!btnCheckShowTipsAgain->isChecked())
        settings.setValue(kNotShowTips, true);
    else if (settings.value(kNotShowTips).toBool())
        // Turned on again after it had been turned off: show at start-up again.
        settings.setValue(kNotShowTips, false);
    settings.sync();
}

bool DemoWindow::showsAtLaunch()
{
    return !QSettings().value(kNotShowTips, false).toBool();
}
