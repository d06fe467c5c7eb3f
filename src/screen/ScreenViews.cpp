/*
 * Creates the editing screen's widgets, names them, gives them their texts and places them. build
 * makes the whole tree under the root and returns a ScreenViews of pointers to it; a copy of that
 * value stays in a connection, so that the panel's textsSet signal reaches setTexts. No layout
 * manages the root, so layOut has to be called with the new size whenever it changes. Inner
 * layouts arrange only the drop prompt, the settings column and the bottom bar. Siblings made
 * later lie above earlier ones, so the order of creation in build is also the stacking order.
 */
#include "screen/ScreenViews.h"

#include "controls/DarkScrollBars.h"
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "screen/ExportProgressView.h"
#include "screen/FileDraggingView.h"
#include "screen/SettingsPanel.h"
#include "screen/TouchDrawView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The button gets a fixed size, which is why layOut only moves these buttons and never sizes them.
// Image names may be empty when the images are set later.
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

ScreenViews ScreenViews::build(QWidget *root)
{
    ScreenViews v;
    // First child of the root, so every other area is drawn over the backdrop.
    v.imageVwBG = new ImageView(root, ImageView::Scaling::ScaleToFill);
    v.imageVwBG->setObjectName(QStringLiteral("imageVwBG"));
    v.imageVwBG->setShade(0.82);

    // Starts hidden; layOut sizes it regardless, so it already fits when it is shown.
    v.mainBG = new QWidget(root);
    v.mainBG->setObjectName(QStringLiteral("mainBG"));
    v.mainBG->hide();

    // Title bar: own window buttons, the menu, the photo actions.
    v.vwTopContainer = new QWidget(root);
    v.vwTopContainer->setObjectName(QStringLiteral("vwTopContainer"));
    v.vwTopContainer->setCursor(Qt::ArrowCursor);
    // Made before the buttons and the title, so that it lies beneath them.
    v.headerBG = new QWidget(v.vwTopContainer);
    v.headerBG->setObjectName(QStringLiteral("headerBG"));
    // Their images are set with the title bar (setWindowButtonImages).
    v.btnCloseWindow = makeImageButton(v.vwTopContainer, "btnCloseWindow", "", "", "", {14, 14});
    v.btnMinimizeWindow =
        makeImageButton(v.vwTopContainer, "btnMinimizeWindow", "", "", "", {14, 14});
    v.btnZoomWindow = makeImageButton(v.vwTopContainer, "btnZoomWindow", "", "", "", {14, 14});
    // Minimising acts and springs back: as a toggle the button stayed in its pressed look after
    // a click, until the next one.
    v.btnMinimizeWindow->setCheckable(false);
    v.lblAppTitle = new QLabel(QStringLiteral("BrushVeil"), v.vwTopContainer);
    v.lblAppTitle->setObjectName(QStringLiteral("lblAppTitle"));
    v.lblAppTitle->setStyleSheet(
        QStringLiteral("color: #26262c; font-weight: 600; font-size: 15px;"));
    v.btnAddPhoto = makeImageButton(v.vwTopContainer, "btnAddPhoto", "add-photo", "add-photo-press",
                                    "add-photo-hover", {36, 36});
    v.btnExport = makeImageButton(v.vwTopContainer, "btnExport", "export", "export-press",
                                  "export-hover", {36, 36});
    v.btnShareService = makeImageButton(v.vwTopContainer, "btnShareService", "share", "share-press",
                                        "share-hover", {36, 36});
    // Main area: the drop target, the empty-state prompt and the preview area.
    v.vwMainContainer = new FileDraggingView(root);
    v.vwMainContainer->setObjectName(QStringLiteral("vwMainContainer"));
    v.vwDragging = new FileDraggingView(v.vwMainContainer);
    v.vwDragging->setObjectName(QStringLiteral("vwDragging"));
    auto *dragLayout = new QVBoxLayout(v.vwDragging);
    // This stretch and the one at the end keep the picture and its text centred vertically at any
    // height.
    dragLayout->addStretch();
    // The same image serves for off, on and hover, so the picture does not change under the
    // pointer.
    v.btnDropArt = makeImageButton(v.vwDragging, "btnDropArt", "drop-photo", "drop-photo",
                                   "drop-photo", {120, 120});
    dragLayout->addWidget(v.btnDropArt, 0, Qt::AlignHCenter);
    v.txtAddPhoto = new QLabel(v.vwDragging);
    v.txtAddPhoto->setObjectName(QStringLiteral("txtAddPhoto"));
    v.txtAddPhoto->setAlignment(Qt::AlignCenter);
    v.txtAddPhoto->setWordWrap(true);
    dragLayout->addWidget(v.txtAddPhoto);
    dragLayout->addStretch();

    v.vwPreviewContainer = new QWidget(v.vwMainContainer);
    v.vwPreviewContainer->setObjectName(QStringLiteral("vwPreviewContainer"));
    // The stacking matters here: the after view covers the before view, so hiding the after view
    // uncovers the before view. The touch view lies above both.
    v.imgvwBeforeBokesh = new ImageView(v.vwPreviewContainer);
    v.imgvwBeforeBokesh->setObjectName(QStringLiteral("imgvwBeforeBokesh"));
    v.imgvwAfterBokesh = new ImageView(v.vwPreviewContainer);
    v.imgvwAfterBokesh->setObjectName(QStringLiteral("imgvwAfterBokesh"));
    // Transparent parts of a photo show as such, not as the backdrop behind them.
    v.imgvwBeforeBokesh->setShowsTransparencyPattern(true);
    v.imgvwAfterBokesh->setShowsTransparencyPattern(true);
    v.touchDrawView = new TouchDrawView(v.vwPreviewContainer);
    v.touchDrawView->setObjectName(QStringLiteral("touchDrawView"));

    // Made after the preview container, so the strip stays visible on top of it. Its text is off
    // because layOut leaves it only 3 pixels of height.
    auto *bar = new QProgressBar(v.vwMainContainer);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setTextVisible(false);
    bar->setMinimum(0);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: transparent; border: none; }"
                                      "QProgressBar::chunk { background: #0a84ff; }"));
    v.progressBar = bar;

    // Settings column.
    v.vwRightContainer = new QWidget(root);
    v.vwRightContainer->setObjectName(QStringLiteral("vwRightContainer"));
    // Lets a background from a style sheet be painted on this plain widget.
    v.vwRightContainer->setAttribute(Qt::WA_StyledBackground);
    auto *rightLayout = new QVBoxLayout(v.vwRightContainer);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    v.scrollvwSettings = new QScrollArea(v.vwRightContainer);
    v.scrollvwSettings->setObjectName(QStringLiteral("scrollvwSettings"));
    v.scrollvwSettings->setFrameShape(QFrame::NoFrame);
    // The panel follows the width of the viewport. As the horizontal bar is off, content with a
    // larger minimum width would be cut off and out of reach.
    v.scrollvwSettings->setWidgetResizable(true);
    v.scrollvwSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v.scrollvwSettings->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    v.panel = new SettingsPanel;
    v.vwSettingOptions = v.panel.data();
    // The scroll area takes ownership of the panel here, as it was made without a parent. The
    // calls that turn background filling off must stay below this line, since setWidget turns it
    // on.
    v.scrollvwSettings->setWidget(v.vwSettingOptions);
    // The scroll area turns on the panel's background filling, and a widget that fills its
    // background is taken for opaque: what lies beneath the panel would not be drawn again when
    // it changes, and a scroll would move the panel's pixels, the backdrop with them. The panel
    // draws no background, so it must not claim one.
    v.vwSettingOptions->setAutoFillBackground(false);
    v.scrollvwSettings->viewport()->setAutoFillBackground(false);
    DarkScrollBars::apply(v.scrollvwSettings);
    rightLayout->addWidget(v.scrollvwSettings);
    // These members are shortcuts to widgets made by the panel, so they can be filled only once
    // the panel exists.
    v.btnPaint = v.panel->paintButton();
    v.btnEraser = v.panel->eraserButton();
    v.btnApply = v.panel->applyButton();
    v.btnReset = v.panel->resetButton();
    v.colorPickerVignette = v.panel->vignetteColorWell();
    v.lblBlur = v.panel->label(SliderTable::Slider::BlurAmount);
    v.lblBrushSize = v.panel->label(SliderTable::Slider::BrushDiameter);
    v.lblBrushHardness = v.panel->label(SliderTable::Slider::BrushHardness);

    // Bottom: the photo information bar.
    v.vwBottomContainer = new QWidget(root);
    v.vwBottomContainer->setObjectName(QStringLiteral("vwBottomContainer"));
    auto *bottomLayout = new QHBoxLayout(v.vwBottomContainer);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    v.vwBottom = new QWidget(v.vwBottomContainer);
    v.vwBottom->setObjectName(QStringLiteral("vwBottom"));
    v.vwBottom->setAttribute(Qt::WA_StyledBackground);
    auto *infoLayout = new QHBoxLayout(v.vwBottom);
    infoLayout->setContentsMargins(16, 0, 16, 0);
    v.txtFilePath = new QLabel(v.vwBottom);
    v.txtFilePath->setObjectName(QStringLiteral("txtFilePath"));
    v.txtPhotoSize = new QLabel(v.vwBottom);
    v.txtPhotoSize->setObjectName(QStringLiteral("txtPhotoSize"));
    v.txtPhotoSize->setStyleSheet(QStringLiteral("color: #9a9aa6;"));
    infoLayout->addWidget(v.txtFilePath);
    infoLayout->addSpacing(12);
    infoLayout->addWidget(v.txtPhotoSize);
    // The stretch takes the free width: file path and size stay at the left, the export progress
    // at the right end.
    infoLayout->addStretch();
    v.exportProgress = new ExportProgressView(v.vwBottom);
    infoLayout->addWidget(v.exportProgress);
    bottomLayout->addWidget(v.vwBottom);

    // The views are all there: the copy the connection keeps sees each of them.
    QObject::connect(v.panel, &SettingsPanel::textsSet, v.panel,
                     [v](const SettingsPanel::TextLookup &text) { v.setTexts(text); });
    return v;
}

// Runs on the copy captured at the end of build, so a view assigned to the returned value later is
// not known here. Calling it again replaces the earlier texts, as a change of language needs.
void ScreenViews::setTexts(const std::function<QString(const char *)> &text) const
{
    btnCloseWindow->setToolTip(text("CLOSE_WINDOW"));
    btnMinimizeWindow->setToolTip(text("MINIMIZE_WINDOW"));
    btnZoomWindow->setToolTip(text("ZOOM_WINDOW"));
    scrollvwSettings->setAccessibleName(text("SETTINGS_COLUMN"));
    // The scroll bar is an accessible object of its own and does not take over the name of its
    // area.
    scrollvwSettings->verticalScrollBar()->setAccessibleName(text("SETTINGS_COLUMN"));
    vwBottom->setAccessibleName(text("PHOTO_INFO"));
    // The canvas is the screen's, added over the preview area after the views were built.
    if (auto *canvas = vwPreviewContainer->findChild<QWidget *>(QStringLiteral("paintView"))) {
        // Until a child named paintView exists the search gives null and this part is skipped, so
        // the texts have to be set again once the canvas has been added.
        canvas->setAccessibleName(text("CANVAS"));
        canvas->setAccessibleDescription(text("PAINT"));
    }
}

// Places everything from the given size alone, with absolute coordinates. settingsVisible only
// decides how much width the main area gets; showing or hiding the column is left to the caller.
void ScreenViews::layOut(QSize size, QMenuBar *menuBar, bool settingsVisible) const
{
    const int w = size.width();
    const int h = size.height();
    // The photo backdrop stays below the title area, whose header shows the dark layer.
    imageVwBG->setGeometry(0, kTitleBarHeight, w, std::max(0, h - kTitleBarHeight));
    mainBG->setGeometry(0, 0, w, h);

    vwTopContainer->setGeometry(0, 0, w, kTitleBarHeight);
    headerBG->setGeometry(0, 0, w, kTitleBarHeight);
    // The buttons are 14 wide and 22 apart, which leaves gaps of 8. The last one ends at 70, 16
    // before the title at 86.
    btnCloseWindow->move(12, 23);
    btnMinimizeWindow->move(34, 23);
    btnZoomWindow->move(56, 23);
    // Must come before the title's width and height are read, because both the centring and the
    // menu's start depend on them.
    lblAppTitle->adjustSize();
    lblAppTitle->move(86, (kTitleBarHeight - lblAppTitle->height()) / 2);
    // The menu starts 18 after the title: a title 80 wide gives 86 + 80 + 18 = 184.
    int x = 86 + lblAppTitle->width() + 18;
    if (menuBar) {
        // The whole free stretch of the title bar, so that longer menu titles never fold.
        const int barHeight = menuBar->sizeHint().height();
        // Ends 12 before the add-photo button. With w = 1000 that button is at 856, so right is
        // 844 and a menu starting at 184 gets 660. In a narrow window the width stops at 0 instead
        // of going negative.
        const int right = w - 16 - 36 * 3 - 20 - 12;
        menuBar->setGeometry(x, (kTitleBarHeight - barHeight) / 2, std::max(0, right - x),
                             barHeight);
    }
    // Placed from the right edge with a margin of 16 and gaps of 10: for w = 1000 share is at 948,
    // export at 902 and add-photo at 856. The menu's right limit above repeats these numbers, so
    // change them together.
    btnShareService->move(w - 16 - 36, 12);
    btnExport->move(w - 16 - 36 * 2 - 10, 12);
    btnAddPhoto->move(w - 16 - 36 * 3 - 20, 12);

    const int bottomY = h - kBottomHeight;
    vwBottomContainer->setGeometry(0, bottomY, w, kBottomHeight);
    // A window lower than the title bar and the bottom bar together gives a height of 0, not a
    // negative one.
    const int mainHeight = std::max(0, bottomY - kTitleBarHeight);
    const int mainWidth = settingsVisible ? std::max(0, w - kSettingsWidth) : w;
    vwMainContainer->setGeometry(0, kTitleBarHeight, mainWidth, mainHeight);
    // Placed even when settingsVisible is false. The column lies above the main area, which then
    // has the full width, so it would cover its right part unless it is hidden.
    vwRightContainer->setGeometry(w - kSettingsWidth, kTitleBarHeight, kSettingsWidth, mainHeight);
    vwDragging->setGeometry(0, 0, mainWidth, mainHeight);
    // Keeps 40 free at the left and 20 at the top and bottom, and reaches the right edge: a main
    // area of 800 by 600 gives 760 by 560 at (40, 20).
    vwPreviewContainer->setGeometry(40, 20, std::max(0, mainWidth - 40),
                                    std::max(0, mainHeight - 40));
    // Coordinates are relative to the main container, so the strip runs along its lower edge, just
    // above the bottom bar.
    progressBar->setGeometry(0, mainHeight - 3, mainWidth, 3);
}
