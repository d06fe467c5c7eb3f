// The screen's root view and the wiring of the views ScreenViews builds and places.
#include "controls/HighlightButton.h"
#include "controls/IMGButton.h"
#include "screen/MainScreenVC.h"

#include <QBoxLayout>
#include <QMenuBar>

namespace {

// The box layout under `layout` that holds `widget`.
QBoxLayout *rowHolding(QLayout *layout, QWidget *widget)
{
    // Also ends the recursion: itemAt(i)->layout() is null for items that are widgets or spacers.
    if (!layout)
        return nullptr;
    // indexOf sees direct items only, so an outer box that merely contains the widget's row
    // doesn't match and the search goes on inside it.
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout *found = rowHolding(layout->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

} // namespace

// The order matters: m_view is set before layoutViews, which returns at once without it, and the
// views from ScreenViews::build exist before the connections and the canvas that use them.
void MainScreenVC::buildViews()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("MainScreenVCView"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, QColor(28, 28, 32));
    pal.setColor(QPalette::WindowText, QColor(235, 235, 240));
    root->setPalette(pal);
    root->setStyleSheet(QStringLiteral(
        "QLabel { color: #ebebf0; }"
        "QLabel#m_ui.txtAddPhoto { color: #b8b8c4; font-size: 18px; }"
        "QWidget#m_ui.vwBottom { background: rgba(20,20,24,220); }"
        "QWidget#m_ui.vwRightContainer { background: rgba(38,38,44,235); border-left: 1px solid "
        "#45454f; }"
        "QWidget#m_ui.headerBG { background: rgba(246,246,246,0.89); border-radius: 5px; }"
        "QMenuBar { background: transparent; color: #ebebf0; }"
        "QMenuBar::item:selected { background: rgba(255,255,255,40); border-radius: 3px; }"));
    // Lets the root take focus by click and by Tab, so key events can reach it and the event
    // filter installed next.
    root->setFocusPolicy(Qt::StrongFocus);
    root->installEventFilter(this);
    m_view = root;

    m_ui = ScreenViews::build(root);
    m_panel = m_ui.panel;
    m_exportProgress = m_ui.exportProgress;
    // Window and running state are passed as functions, so the buttons see their current values at
    // each use.
    m_windowButtons = new WindowButtons(
        {m_ui.btnCloseWindow, m_ui.btnMinimizeWindow, m_ui.btnZoomWindow},
        [this] { return m_windowMain.data(); }, [this] { return isRunningAlgorithm(); }, this);
    m_windowButtons->setImages();
    QObject::connect(m_ui.btnAddPhoto, &QAbstractButton::clicked, this,
                     [this] { m_intake->openPanel(m_ui.btnAddPhoto); });
    QObject::connect(m_ui.btnExport, &QAbstractButton::clicked, this,
                     [this] { m_exportFlow->exportTapped(m_ui.btnExport); });
    QObject::connect(m_ui.btnShareService, &QAbstractButton::clicked, this,
                     [this] { m_exportFlow->shareTapped(); });

    // The drop picture opens the same panel but names the Add Photo button as the sender, not
    // itself.
    QObject::connect(m_ui.btnDropArt, &QAbstractButton::clicked, this,
                     [this] { m_intake->openPanel(m_ui.btnAddPhoto); });
    buildCanvas(m_ui.vwPreviewContainer);

    // The layout is built: its hover buttons take their looks before the texts restyle them.
    for (HighlightButton *button : root->findChildren<HighlightButton *>())
        button->awakeFromNib();
    layoutViews();
}

void MainScreenVC::setMenuBar(QMenuBar *menuBar)
{
    m_menuBar = menuBar;
    // Reparenting hides a widget, hence the show() below. Turning the native bar off keeps the
    // menu inside the top container instead of the desktop's global bar.
    menuBar->setParent(m_ui.vwTopContainer);
    menuBar->setNativeMenuBar(false);
    menuBar->show();
    layoutViews();
}

void MainScreenVC::layoutViews()
{
    if (!m_view)
        return;
    // Within a batch the request is only noted; fitPhoto calls back here when the batch ends.
    if (m_intakeDepth > 0) {
        m_layoutPending = true;
        return;
    }
    // Counts the passes really carried out, not those skipped or deferred above.
    ++m_layoutPasses;
    m_ui.layOut(m_view->size(), m_menuBar, m_settingsVisible);
}

void MainScreenVC::addToInfoBar(QWidget *control, QWidget *before)
{
    control->setParent(m_ui.vwBottom);
    if (auto *bar = qobject_cast<QHBoxLayout *>(m_ui.vwBottom->layout())) {
        // Without a given neighbour the control goes in front of the export progress. With the
        // neighbour at 3, the control takes 3, the 16 pixel gap 4, and the neighbour moves to 5.
        const int at = bar->indexOf(before ? before : m_exportProgress.data());
        bar->insertWidget(at, control);
        bar->insertSpacing(at + 1, 16);
    }
}

void MainScreenVC::addToInfoBarEnd(QWidget *control)
{
    control->setParent(m_ui.vwBottom);
    if (auto *bar = qobject_cast<QBoxLayout *>(m_ui.vwBottom->layout()))
        bar->addWidget(control);
}

void MainScreenVC::addBesidePhotoSize(QWidget *control) const
{
    control->setParent(m_ui.vwBottom);
    if (auto *bar = qobject_cast<QHBoxLayout *>(m_ui.vwBottom->layout())) {
        // With the size label at 2, the gap goes to 3 and the control to 4, directly after it.
        const int at = bar->indexOf(m_ui.txtPhotoSize);
        bar->insertSpacing(at + 1, 12);
        bar->insertWidget(at + 2, control);
    }
}

void MainScreenVC::addUnderBrushTools(QWidget *button)
{
    QWidget *eraser = m_ui.btnEraser;
    button->setParent(eraser->parentWidget());
    // Finds the row that directly holds the eraser; the button is to go below that row, not into
    // it.
    QBoxLayout *tools = rowHolding(eraser->parentWidget()->layout(), eraser);
    // A nested layout has its enclosing layout as parent, a top-level one has a widget. In the
    // latter case the cast gives null and the button is reparented but not placed in a layout.
    if (auto *column = tools ? qobject_cast<QBoxLayout *>(tools->parent()) : nullptr) {
        for (int i = 0; i < column->count(); ++i) {
            if (column->itemAt(i)->layout() == tools) {
                // Index i + 1 is the slot right under the row. The loop must stop here, as the
                // insertion has shifted the items after it.
                column->insertWidget(i + 1, button, 0, Qt::AlignLeft);
                break;
            }
        }
    }
}
