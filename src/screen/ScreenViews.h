#pragma once

#include "controls/HoverButton.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class ExportProgressView;
class FileDraggingView;
class IMGButton;
class ImageView;
class QLabel;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QWidget;
class SettingsPanel;

// The editing screen's widget tree, built in code, and its geometry for a size. It owns no
// behaviour: the screen connects the buttons and fills the views. The widgets carry these names
// as object names, by which the style sheet and the tests find them.
struct ScreenViews
{
    // Width of the settings column and height of the title bar, in points.
    static constexpr int kSettingsWidth = 250;
    static constexpr int kTitleBarHeight = 60;
    static constexpr int kBottomHeight = 34;

    // Every view under `root` (the screen's view), the settings panel and the export progress
    // included; the canvas is the screen's to add over the preview area.
    static ScreenViews build(QWidget *root);
    // Places the views for the root's size; the menu bar, when given, takes the title bar's free
    // stretch, and the settings column is kept clear when shown.
    void layOut(QSize size, QMenuBar *menuBar, bool settingsVisible) const;
    // The names (and tool tips) assistive tools read of the views around the settings panel,
    // in the language of `text`; the panel's texts bring them, so they follow every switch.
    void setTexts(const std::function<QString(const char *key)> &text) const;

    QPointer<QWidget> vwTopContainer, headerBG, mainBG;
    QPointer<IMGButton> btnCloseWindow, btnMinimizeWindow, btnZoomWindow;
    QPointer<ImageView> imageVwBG, imgvwBeforeBokesh, imgvwAfterBokesh;
    QPointer<FileDraggingView> vwMainContainer, vwDragging;
    QPointer<IMGButton> btnDropArt;
    QPointer<QWidget> vwPreviewContainer, vwRightContainer, vwSettingOptions, vwBottom,
        vwBottomContainer;
    QPointer<QWidget> touchDrawView;
    QPointer<QScrollArea> scrollvwSettings;
    QPointer<QLabel> txtAddPhoto, txtPhotoSize, txtFilePath, lblAppTitle;
    QPointer<IMGButton> btnAddPhoto, btnExport, btnShareService;
    QPointer<HoverButton> btnApply, btnReset;
    QPointer<QWidget> progressBar;
    QPointer<IMGButton> btnPaint, btnEraser;
    QPointer<QLabel> lblBlur, lblBrushSize, lblBrushHardness;
    QPointer<QPushButton> colorPickerVignette;
    QPointer<SettingsPanel> panel;
    QPointer<ExportProgressView> exportProgress;
};
