// The screen's widget tree, built in code, and its geometry on every resize.
#include "controls/DarkScrollBars.h"
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "screen/ExportProgressView.h"
#include "screen/MainScreenVC.h"
#include "screen/SettingsPanel.h"
#include "screen/TouchDrawView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Taken off the view's height in layoutViews, so the main area and the settings column end where
// the information bar begins.
constexpr int kBottomHeight = 34;

// The parent owns the button. The fixed size means layoutViews only has to move the title bar
// buttons, not size them. The object name matters beyond debugging, because setLocalizedStrings
// finds the widgets it gives texts to by name.
IMGButton *makeImageButton(QWidget *parent, const char *name, const char *off, const char *on,
                           const char *hover, QSize size)
{
    auto *b = new IMGButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setImgOffState_En(QString::fromLatin1(off));
    b->setImgOnState_En(QString::fromLatin1(on));
    b->setImgMouseHover(QString::fromLatin1(hover));
    b->setFixedSize(size);
    return b;
}
} // namespace

// Builds the whole tree once and must run before setMenuBar, setupTitleBarViewForWindow or
// setWindowButtonImages, which use its widgets unchecked. Creation order is also stacking order:
// among siblings, Qt paints a later child above an earlier one, so moving a block can hide a
// widget behind another.
void MainScreenVC::buildViews()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("MainScreenVCView"));
    root->setAutoFillBackground(true);
    // The palette is copied, changed and set back. With autoFillBackground on, its Window colour
    // is what the root paints wherever no child covers it.
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, QColor(28, 28, 32));
    pal.setColor(QPalette::WindowText, QColor(235, 235, 240));
    root->setPalette(pal);
    // Set on the root, the sheet reaches every descendant. The # selectors match object names, so
    // renaming a widget below without changing its selector here silently drops its look.
    root->setStyleSheet(QStringLiteral(
        "QLabel { color: #ebebf0; }"
        "QLabel#txtAddPhoto { color: #b8b8c4; font-size: 18px; }"
        "QWidget#vwBottom { background: rgba(20,20,24,220); }"
        "QWidget#vwRightContainer { background: rgba(38,38,44,235); border-left: 1px solid "
        "#45454f; }"
        "QWidget#headerBG { background: rgba(246,246,246,0.89); border-radius: 5px; }"
        "QMenuBar { background: transparent; color: #26262c; }"
        "QMenuBar::item:selected { background: rgba(0,0,0,40); border-radius: 3px; }"));
    // StrongFocus lets the root take the keyboard by click as well as by Tab. The filter then
    // shows its events to this object before the root handles them.
    root->setFocusPolicy(Qt::StrongFocus);
    root->installEventFilter(this);
    // From here on layoutViews no longer returns at its first check, although several widgets it
    // moves do not exist yet. Nothing may trigger a layout until the end of this method.
    m_view = root;

    // The first child of the root, so it lies beneath all the areas created after it.
    imageVwBG = new ImageView(root, ImageView::Scaling::ScaleToFill);
    imageVwBG->setObjectName(QStringLiteral("imageVwBG"));
    imageVwBG->setShade(0.82);

    mainBG = new QWidget(root);
    mainBG->setObjectName(QStringLiteral("mainBG"));
    mainBG->hide();

    // Title bar: own window buttons, the menu, the photo actions.
    vwTopContainer = new QWidget(root);
    vwTopContainer->setObjectName(QStringLiteral("vwTopContainer"));
    vwTopContainer->setCursor(Qt::ArrowCursor);
    // Created before the buttons and the title so that it stays behind them in the title bar.
    headerBG = new QWidget(vwTopContainer);
    headerBG->setObjectName(QStringLiteral("headerBG"));
    // Their images are set with the title bar (setWindowButtonImages).
    btnCloseWindow = makeImageButton(vwTopContainer, "btnCloseWindow", "", "", "", {14, 14});
    btnMinimizeWindow = makeImageButton(vwTopContainer, "btnMinimizeWindow", "", "", "", {14, 14});
    btnZoomWindow = makeImageButton(vwTopContainer, "btnZoomWindow", "", "", "", {14, 14});
    // Has to follow the creation of all three window buttons, since it calls each one without a
    // null check.
    setWindowButtonImages();
    lblAppTitle = new QLabel(QStringLiteral("BrushVeil"), vwTopContainer);
    lblAppTitle->setObjectName(QStringLiteral("lblAppTitle"));
    lblAppTitle->setStyleSheet(
        QStringLiteral("color: #26262c; font-weight: 600; font-size: 15px;"));
    btnAddPhoto = makeImageButton(vwTopContainer, "btnAddPhoto", "add-photo", "add-photo-press",
                                  "add-photo-hover", {36, 36});
    btnExport = makeImageButton(vwTopContainer, "btnExport", "export", "export-press",
                                "export-hover", {36, 36});
    btnShareService = makeImageButton(vwTopContainer, "btnShareService", "share", "share-press",
                                      "share-hover", {36, 36});
    // With this object as the context, Qt drops the connections when it is destroyed. The lambdas
    // pass the button along because clicked carries no sender; btnZoomWindowTapped, for one,
    // changes the checked state of the button it is given.
    QObject::connect(btnCloseWindow, &QAbstractButton::clicked, this,
                     [this] { btnCloseWindowTapped(btnCloseWindow); });
    QObject::connect(btnMinimizeWindow, &QAbstractButton::clicked, this,
                     [this] { btnMinimizeWindowTapped(btnMinimizeWindow); });
    QObject::connect(btnZoomWindow, &QAbstractButton::clicked, this,
                     [this] { btnZoomWindowTapped(btnZoomWindow); });
    QObject::connect(btnAddPhoto, &QAbstractButton::clicked, this,
                     [this] { btnAddPhotoTapped(btnAddPhoto); });
    QObject::connect(btnExport, &QAbstractButton::clicked, this,
                     [this] { btnExportDenoisedImageTapped(btnExport); });
    QObject::connect(btnShareService, &QAbstractButton::clicked, this,
                     [this] { btnSocialShareImageTapped(btnShareService); });

    // Main area: the drop target, the empty-state prompt and the preview area.
    vwMainContainer = new FileDraggingView(root);
    vwMainContainer->setObjectName(QStringLiteral("vwMainContainer"));
    // Fills the main area and is created before the preview container, which therefore covers it
    // wherever both are visible.
    vwDragging = new FileDraggingView(vwMainContainer);
    vwDragging->setObjectName(QStringLiteral("vwDragging"));
    auto *dragLayout = new QVBoxLayout(vwDragging);
    // This stretch and the one after the text share the spare height equally, which keeps the
    // picture and the prompt vertically centred.
    dragLayout->addStretch();
    // The same picture serves all three states, so it looks alike at rest, hovered and pressed. A
    // click acts as the Add Photo button and hands that button over as the sender.
    auto *dropArt = makeImageButton(vwDragging, "btnDropArt", "drop-photo", "drop-photo",
                                    "drop-photo", {120, 120});
    QObject::connect(dropArt, &QAbstractButton::clicked, this,
                     [this] { btnAddPhotoTapped(btnAddPhoto); });
    dragLayout->addWidget(dropArt, 0, Qt::AlignHCenter);
    txtAddPhoto = new QLabel(vwDragging);
    txtAddPhoto->setObjectName(QStringLiteral("txtAddPhoto"));
    txtAddPhoto->setAlignment(Qt::AlignCenter);
    txtAddPhoto->setWordWrap(true);
    dragLayout->addWidget(txtAddPhoto);
    dragLayout->addStretch();

    vwPreviewContainer = new QWidget(vwMainContainer);
    vwPreviewContainer->setObjectName(QStringLiteral("vwPreviewContainer"));
    // The stacking here runs from the before image through the after image to the touch layer.
    // buildCanvas gets the container last, so widgets it creates there start out above these
    // three.
    imgvwBeforeBokesh = new ImageView(vwPreviewContainer);
    imgvwBeforeBokesh->setObjectName(QStringLiteral("imgvwBeforeBokesh"));
    imgvwAfterBokesh = new ImageView(vwPreviewContainer);
    imgvwAfterBokesh->setObjectName(QStringLiteral("imgvwAfterBokesh"));
    // Transparent parts of a photo show as such, not as the backdrop behind them.
    imgvwBeforeBokesh->setShowsTransparencyPattern(true);
    imgvwAfterBokesh->setShowsTransparencyPattern(true);
    touchDrawView = new TouchDrawView(vwPreviewContainer);
    touchDrawView->setObjectName(QStringLiteral("touchDrawView"));
    buildCanvas(vwPreviewContainer);

    auto *bar = new QProgressBar(vwMainContainer);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setTextVisible(false);
    bar->setMinimum(0);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: transparent; border: none; }"
                                      "QProgressBar::chunk { background: #0a84ff; }"));
    progressBar = bar;

    // Settings column.
    vwRightContainer = new QWidget(root);
    vwRightContainer->setObjectName(QStringLiteral("vwRightContainer"));
    // Makes the widget paint the background that the style sheet gives its object name.
    vwRightContainer->setAttribute(Qt::WA_StyledBackground);
    auto *rightLayout = new QVBoxLayout(vwRightContainer);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    scrollvwSettings = new QScrollArea(vwRightContainer);
    scrollvwSettings->setObjectName(QStringLiteral("scrollvwSettings"));
    scrollvwSettings->setFrameShape(QFrame::NoFrame);
    // The panel is resized with the viewport. With the horizontal bar switched off, anything wider
    // than the column would be cut off rather than scrollable.
    scrollvwSettings->setWidgetResizable(true);
    scrollvwSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollvwSettings->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent; setWidget below hands it to the scroll area, which then owns and
    // deletes it.
    m_panel = new SettingsPanel;
    vwSettingOptions = m_panel.data();
    vwSettingOptions->setAttribute(Qt::WA_TranslucentBackground);
    scrollvwSettings->setWidget(vwSettingOptions);
    // An unfilled viewport lets the column's own dark colour show through.
    scrollvwSettings->viewport()->setAutoFillBackground(false);
    DarkScrollBars::apply(scrollvwSettings);
    rightLayout->addWidget(scrollvwSettings);
    // These are the panel's own widgets, not copies, so they can only be fetched once the panel
    // exists. segmentPaintEraseTapped relies on that identity: it compares its sender with
    // btnPaint to tell painting from erasing.
    btnPaint = m_panel->paintButton();
    btnEraser = m_panel->eraserButton();
    btnApply = m_panel->applyButton();
    btnReset = m_panel->resetButton();
    colorPickerVignette = m_panel->vignetteColorWell();
    lblBlur = m_panel->label(SliderTable::Slider::BlurAmount);
    lblBrushSize = m_panel->label(SliderTable::Slider::BrushDiameter);
    lblBrushHardness = m_panel->label(SliderTable::Slider::BrushHardness);

    // Bottom: the photo information bar.
    vwBottomContainer = new QWidget(root);
    vwBottomContainer->setObjectName(QStringLiteral("vwBottomContainer"));
    auto *bottomLayout = new QHBoxLayout(vwBottomContainer);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    vwBottom = new QWidget(vwBottomContainer);
    vwBottom->setObjectName(QStringLiteral("vwBottom"));
    vwBottom->setAttribute(Qt::WA_StyledBackground);
    auto *infoLayout = new QHBoxLayout(vwBottom);
    infoLayout->setContentsMargins(16, 0, 16, 0);
    txtFilePath = new QLabel(vwBottom);
    txtFilePath->setObjectName(QStringLiteral("txtFilePath"));
    txtPhotoSize = new QLabel(vwBottom);
    txtPhotoSize->setObjectName(QStringLiteral("txtPhotoSize"));
    txtPhotoSize->setStyleSheet(QStringLiteral("color: #9a9aa6;"));
    infoLayout->addWidget(txtFilePath);
    infoLayout->addSpacing(12);
    infoLayout->addWidget(txtPhotoSize);
    // Takes up the free width, so the path and size stay at the left while the export progress
    // sits at the right end.
    infoLayout->addStretch();
    m_exportProgress = new ExportProgressView(vwBottom);
    infoLayout->addWidget(m_exportProgress);
    bottomLayout->addWidget(vwBottom);

    // The layout is built: its hover buttons take their looks before the texts restyle them.
    for (HighlightButton *button : root->findChildren<HighlightButton *>())
        button->awakeFromNib();
    // Gives the first geometry. Without a menu bar yet, the menu part is skipped until setMenuBar
    // lays everything out again.
    layoutViews();
}

// Moves the bar into the title area, which owns it from then on. The bar must not be null, and
// buildViews must have run.
void MainScreenVC::setMenuBar(QMenuBar *menuBar)
{
    m_menuBar = menuBar;
    menuBar->setParent(vwTopContainer);
    // Keeps the menu inside the title bar on platforms that would otherwise move it to a global
    // menu bar.
    menuBar->setNativeMenuBar(false);
    // setParent hides a widget, so the bar has to be shown again explicitly.
    menuBar->show();
    layoutViews();
}

// Places the areas by absolute coordinates from the root's current size, so it can be repeated at
// any time and has to run again whenever the size, the menu bar or the settings' visibility
// changes. Widths and heights that could turn negative in a small window are clamped to zero.
void MainScreenVC::layoutViews()
{
    if (!m_view)
        return;
    // While a photo intake is under way nothing moves; the request is only noted, and several
    // requests collapse into the one flag.
    if (m_intakeDepth > 0) {
        m_layoutPending = true;
        return;
    }
    // Counts only passes that really lay out, not the ones put off above.
    ++m_layoutPasses;
    const int w = m_view->width();
    const int h = m_view->height();
    // The photo backdrop stays below the title area, whose header shows the dark layer.
    imageVwBG->setGeometry(0, kTitleBarHeight, w, std::max(0, h - kTitleBarHeight));
    mainBG->setGeometry(0, 0, w, h);

    vwTopContainer->setGeometry(0, 0, w, kTitleBarHeight);
    headerBG->setGeometry(0, 0, w, kTitleBarHeight);
    // Buttons 14 wide at steps of 22 leave gaps of 8. Their centre is at 23 + 7 = 30, the same as
    // that of the 36 high action buttons at 12 + 18. These are fixed numbers and do not follow
    // kTitleBarHeight.
    btnCloseWindow->move(12, 23);
    btnMinimizeWindow->move(34, 23);
    btnZoomWindow->move(56, 23);
    // The label is in no layout, so it must be fitted to its text before its width decides where
    // the menu starts.
    lblAppTitle->adjustSize();
    lblAppTitle->move(86, (kTitleBarHeight - lblAppTitle->height()) / 2);
    int x = 86 + lblAppTitle->width() + 18;
    if (m_menuBar) {
        // The whole free stretch of the title bar, so that longer menu titles never fold.
        const int barHeight = m_menuBar->sizeHint().height();
        // Ends 12 short of the Add Photo button. For w = 1200 the three action buttons start at
        // 1148, 1102 and 1056, and the menu may reach 1044.
        const int right = w - 16 - 36 * 3 - 20 - 12;
        m_menuBar->setGeometry(x, (kTitleBarHeight - barHeight) / 2, std::max(0, right - x),
                               barHeight);
    }
    btnShareService->move(w - 16 - 36, 12);
    btnExport->move(w - 16 - 36 * 2 - 10, 12);
    btnAddPhoto->move(w - 16 - 36 * 3 - 20, 12);

    const int bottomY = h - kBottomHeight;
    vwBottomContainer->setGeometry(0, bottomY, w, kBottomHeight);
    const int mainHeight = std::max(0, bottomY - kTitleBarHeight);
    // With the settings hidden the main area takes the full width. The settings column still gets
    // its geometry below; showing or hiding it is not done here.
    const int mainWidth = m_settingsVisible ? std::max(0, w - kSettingsWidth) : w;
    vwMainContainer->setGeometry(0, kTitleBarHeight, mainWidth, mainHeight);
    vwRightContainer->setGeometry(w - kSettingsWidth, kTitleBarHeight, kSettingsWidth, mainHeight);
    vwDragging->setGeometry(0, 0, mainWidth, mainHeight);
    // Leaves 40 at the left, nothing at the right, and 20 above and below. A main area of 900 by
    // 600 gives a preview from x 40 to 900 and y 20 to 580.
    vwPreviewContainer->setGeometry(40, 20, std::max(0, mainWidth - 40),
                                    std::max(0, mainHeight - 40));
    // A strip along the last three rows of the main area, for example y 597 to 600 at a height of
    // 600. It lies in the margin below the preview and so covers none of it.
    progressBar->setGeometry(0, mainHeight - 3, mainWidth, 3);
}
