/*
 * Builds a tool window with an animation, a message, a check box and a button, and keeps it
 * centred over its parent. The text setters refit the window to its contents, while showing it, or
 * moving or resizing the parent, centres it again. Pressing the button stores the check box's
 * choice in QSettings before closing, and showsAtLaunch() reads that choice back. Escape closes
 * without storing anything.
 */
#include "engage/DemoWindow.h"

#include "controls/HoverButton.h"
#include "engage/DemoAnimation.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace {
// The stored flag is the reverse of the check box: true means the tips stay away, and a missing
// key means they show.
const QString kNotShowTips = QStringLiteral("notShowTipsWindow");
}

DemoWindow::DemoWindow(QWidget *mainWindow)
    : VAVRoundWindow(QRect(0, 0, 400, 360), Qt::Tool, mainWindow)
{
    setObjectName(QStringLiteral("demoWin"));
    // Closing destroys the window, so it must be created with new and not used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("demoContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#demoContent { background: rgb(38, 38, 42); }"
                                          "QLabel, QCheckBox { color: rgb(235, 235, 235); }"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    // Holds the content widget at its layout's size hint, which fitContents() then copies to the
    // window.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    imgGifDemo = new DemoAnimation(content);
    layout->addWidget(imgGifDemo);

    lblDemoMsg = new QLabel(content);
    lblDemoMsg->setObjectName(QStringLiteral("lblDemoMsg"));
    lblDemoMsg->setWordWrap(true);
    // With the width fixed, longer wrapped text can only make the label taller, so the window
    // keeps its width.
    lblDemoMsg->setFixedWidth(DemoAnimation::kSize.width());
    lblDemoMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblDemoMsg);

    auto *row = new QHBoxLayout;
    btnCheckShowTipsAgain = new QCheckBox(content);
    btnCheckShowTipsAgain->setObjectName(QStringLiteral("btnCheckShowTipsAgain"));
    btnCheckShowTipsAgain->setChecked(showsAtLaunch());
    row->addWidget(btnCheckShowTipsAgain, 1);
    auto *button = new HoverButton(content);
    button->setTag(HoverButton::kTagColoured);
    button->setMinimumSize(90, 28);
    btnLaunchApp = button;
    btnLaunchApp->setObjectName(QStringLiteral("btnLaunchApp"));
    btnLaunchApp->setDefault(true);
    // The choice is stored before close(), because closing leads to the window's deletion. Return
    // and Enter come here too, through click() in keyPressEvent().
    connect(btnLaunchApp, &QPushButton::clicked, this, [this] {
        btnLaunchAppTapped(btnLaunchApp);
        close();
    });
    row->addWidget(btnLaunchApp);
    layout->addLayout(row);
    setContentView(content);
    fitContents();

    // Moves and resizes of the main window reach eventFilter() only through this registration.
    if (mainWindow)
        mainWindow->installEventFilter(this);
}

void DemoWindow::fitContents()
{
    QWidget *content = contentView();
    // A text change only schedules a new layout for later; activating it now makes the size read
    // next the current one.
    content->layout()->activate();
    resize(content->size());
}

void DemoWindow::keyPressEvent(QKeyEvent *event)
{
    // As in a dialog: Escape closes, Return and Enter press OK wherever the focus is.
    if (event->key() == Qt::Key_Escape)
        close();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        btnLaunchApp->click();
    else
        VAVRoundWindow::keyPressEvent(event);
}

bool DemoWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only reacts to the event; the base class's answer decides whether the main window still
    // receives it.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeOverMainWindow();
    return VAVRoundWindow::eventFilter(watched, event);
}

void DemoWindow::showEvent(QShowEvent *event)
{
    VAVRoundWindow::showEvent(event);
    placeOverMainWindow();
    // A tool window is not given the keyboard by itself: it takes it, with OK focused.
    activateWindow();
    btnLaunchApp->setFocus(Qt::ActiveWindowFocusReason);
}

void DemoWindow::placeOverMainWindow()
{
    QWidget *main = parentWidget();
    if (!main)
        return;
    // The size has to be final before the centre is worked out from it.
    fitContents();
    const QRect m = main->frameGeometry();
    // Takes the larger of the framed and the plain size on each axis.
    const QSize own = frameGeometry().size().expandedTo(size());
    // A main window at x 100 and 1000 wide with a tips window 440 wide gives 100 + 560 / 2 = 380.
    // If the tips window is the wider one, the offset is negative and it overhangs equally on both
    // sides.
    move(m.x() + (m.width() - own.width()) / 2, m.y() + (m.height() - own.height()) / 2);
}

void DemoWindow::setMessage(const QString &text)
{
    lblDemoMsg->setText(text);
    fitContents();
}

void DemoWindow::setButtonTitle(const QString &text)
{
    btnLaunchApp->setText(text);
    fitContents();
}

void DemoWindow::setCheckTitle(const QString &text)
{
    btnCheckShowTipsAgain->setText(text);
    fitContents();
}

// An unticked box writes true. A ticked box writes false only over a stored true, so a user who
// never turned the tips off gets no key at all.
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
