#pragma once

#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "effects/SliderTable.h"
#include "paint/AKPaintStep.h"
#include "paint/AKPaintView.h"
#include "screen/ExportController.h"
#include "screen/ExportProgressView.h"
#include "screen/FileDraggingView.h"
#include "screen/SavePanel.h"
#include "screen/ScreenComforts.h"
#include "screen/ScreenServices.h"
#include "screen/ScreenState.h"
#include "screen/ScreenViews.h"
#include "screen/SettingsPanel.h"
#include "screen/ZoomController.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QComboBox;
class QDateTime;
class QFileDialog;
class QKeyEvent;
class QLineEdit;
class QMessageBox;
class QMenuBar;
class QWidget;
class AKPaintControl;
class CoreFilterObject;
class PhotoFile;
class PreviewController;
class ScreenComforts;
class RateUsPrompt;
class RateUsSheet;
struct ShareService;

// The one editing screen: it shows the document (EditorDocument) in its views (ScreenViews,
// private) and answers them, the canvas and the shell's menus. The work behind the handlers
// lives in collaborators of their own: the settings panel (SettingsPanel), the preview
// (PreviewController), the export (ExportController), the screen's state (ScreenState), and the
// comforts and zoom, each given what it works on (ScreenComforts::Screen,
// ZoomController::Surface). Member functions are split across files by concern: intake, shell,
// layout, texts, settings, canvas, preview, export and engage.
class MainScreenVC : public QObject, public FileDraggingViewDelegate
{
    Q_OBJECT
public:
    using ToolType = ScreenState::Tool;
    static constexpr int ToolNone = ScreenState::ToolNone;
    static constexpr int ToolPaint = ScreenState::ToolPaint;
    static constexpr int ToolErase = ScreenState::ToolErase;

    explicit MainScreenVC(ScreenServices services = {}, QObject *parent = nullptr);
    ~MainScreenVC() override;

    // The root view; the first call builds it and runs the set-up (as loading a view would).
    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }

    // --- collaborators ---
    ScreenState *screenState() const { return m_state; }
    SettingsPanel *settingsPanel() const { return m_panel; }
    PreviewController *previewController() const { return m_preview; }
    ExportController *exportController() const { return m_export; }
    ExportProgressView *exportProgressView() const { return m_exportProgress; }
    // The photo, mask, settings and exports the screen shows.
    EditorDocument *document() const { return m_document; }
    // Undo, zoom, overlay, mask tools, keys, the unsaved-work prompt.
    ScreenComforts *comforts() const { return m_comforts; }

    // --- state ---
    const QImage &resizedInputImage() const;
    const QImage &maskImage() const;
    int toolType() const { return m_state->tool(); }
    // A preview or a full-resolution rendering computes.
    bool isRunningAlgorithm() const;
    // Layout passes of the screen so far (an intake makes exactly one).
    int layoutPasses() const { return m_layoutPasses; }

    // --- intake ---
    void btnAddPhotoTapped(QObject *sender);
    void photoDraggedWithPath(const QString &path) override;
    bool isValidImage(const QString &path);
    void setupRightSettingOptionWithSelectionIndex(int tool);
    void btnResetTapped(QObject *sender);
    static bool isPathInTrash(const QString &path);
    static QString sizeTextForByteCount(qint64 bytes);

    // --- texts ---
    // The text of a language key in the table in use.
    QString localizedText(const char *key) const;
    void setLocalizedStrings();
    static void setButtonsHighlightColor(HoverButton *button);

    // --- shell: window buttons, menus ---
    // The close, minimise and zoom buttons' off, pressed and hover images.
    void setWindowButtonImages();
    void btnCloseWindowTapped(QObject *sender);
    void btnZoomWindowTapped(QObject *sender);
    void addDemoWindow();
    void setMenuBar(QMenuBar *menuBar);

    // --- settings panel ---
    void hadleSliderBrushDiameter(QObject *sender);
    void hadleSliderBrushHardness(QObject *sender);
    void sliderBlurAmountValueChange(QObject *sender);
    void handleSliderBlurRegion(QObject *sender);
    void handleSliderInFocusRegion(QObject *sender);
    void vignetteColorChanged(QObject *sender);
    void handleSliderBrushSizeAutoMode(QObject *sender);
    void segmentPaintEraseTapped(QObject *sender);
    void btnResetSliderSettingsTapped(QObject *sender);
    // The panel's bottom reset: every setting back to its start. The mask and the tool stay;
    // clearing the mask is the Edit menu's undoable command.
    void btnResetAllSettingsTapped(QObject *sender);
    void changeSliderValuesAfterTextEdit(QLineEdit *field);
    QColor vignetteColor() const;
    void setVignetteColor(const QColor &color);

    // --- canvas over the photo ---
    AKPaintView *paintView() const { return m_paintView; }
    AKPaintControl *paintControl() const { return m_paintControl.get(); }
    void brushDrawedRegionUpdate();
    // While a stroke is dragged with the overlay off, the preview follows it: one request a
    // turn of the main loop.
    void brushDraggedRegionUpdate();
    void mousemoveOutFromImageRegion();
    void mousemoveInsideImageRegion();

    // --- preview ---
    void applyCustomEnhanceFilterOnPreviewImage();
    // A stroke's preview, asked for at once (not a turn of the main loop later) and blended on
    // this thread when the kept layers serve: the stroke and its blur reach the same frame.
    void previewStroke();
    // The preview's mask brought to the canvas's steps, at the canvas's size.
    void drawPreviewMask();
    static QImage addBackgroundToImage(const QImage &image, const QColor &color);
    static QString captureDateText(const QDateTime &when);

    // --- export ---
    void btnExportDenoisedImageTapped(QObject *sender);
    static ExportFormats exportFormatsForSourceExtension(const QString &extension);
    void selectFormat(QObject *sender);
    // The panel's file, or Save's: refused before rendering when it cannot be written,
    // confirmed when it would replace a file, then rendered and written.
    // `decided` hears whether an export started.
    void exportToAcceptedPath(const QString &path, const SavePanel::Options &options,
                              const QString &earlierExport = {},
                              const std::function<void(bool started)> &decided = {});
    void saveOutPutImage(const QString &path);
    void openOutputFolder();
    // The file manager at the folder of the last written file.
    void showExportInFolder();
    // The file this photo was last exported to, which Save writes again; empty before.
    QString lastSavedPathForPhoto() const;
    SavePanel *savePanel() const { return m_savePanel; }
    QStringList arrformatsSupportedByIM() const { return m_arrformatsSupportedByIM; }
    QString pathToExportImage() const { return m_pathToExportImage; }

    // --- file checks (FileChecks) ---
    static bool checkForFileAvailabilityAtFilePath(const QString &path);
    static bool checkForLockedFile(const QString &path);
    static bool checkForReadOnlyFilePath(const QString &path);
    static bool checkForReadOnlyParentFolderPath(const QString &path);
    static bool checkForReadOnlyParentFolder(const QVariantMap &folder);

    // --- sharing ---
    void btnSocialShareImageTapped(QObject *sender);
    void showSharingServicePickerWithImage(const QImage &image);
    // The service picked in the share menu: logged, then the image handed over.
    void sharingServicePicker(QObject *picker, const ShareService &didChooseSharingService,
                              const QImage &image);
    bool isSocialShareTapped() const { return m_isSocialShareTapped; }

    // --- rating ---
    // The after-export rate sheet, when a rate prompt is wanted.
    void showAlertForRateApp();
    // The rate button: the application's own page; no preference changes.
    void btnRateMeTapped(QObject *sender);
    RateUsSheet *winRateUs() const;

    QMainWindow *windowMain() const { return m_windowMain; }

    // What the shell dresses: the layers behind the header and the photo, the title area, and
    // the photo buttons (which show dimmed images while disabled).
    struct WindowParts
    {
        QWidget *background = nullptr;
        QWidget *photoBackground = nullptr;
        QWidget *titleArea = nullptr;
        QWidget *header = nullptr;
        QList<IMGButton *> photoButtons;
    };
    WindowParts windowParts() const;

    // Width of the settings column, in points.
    static constexpr int kSettingsWidth = ScreenViews::kSettingsWidth;
    static constexpr int kTitleBarHeight = ScreenViews::kTitleBarHeight;

Q_SIGNALS:
    // The composite of the newest preview request reached the after view.
    void previewShown();
    // A full-resolution rendering finished (written, or kept for sharing; false when it failed
    // or was cancelled).
    void exportCompleted(bool ok);
    // The save panel was answered: an export starts (accepted) or nothing happens.
    void savePanelFinished(bool accepted);
    // A picked share service got the photo (false: the alert says why not).
    void shareHandedOver(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // --- what the screen's own views, the canvas, the bus and the menus reach ---
    void loadView();
    void initialViewSet();
    void resizeImageToFitContainer(const QImage &image);
    void selectedImageChanged();
    void showHideRightMenu();
    void setupBottomSummaryInfo();
    void showAlertWithTitle(const QString &title, const QString &message);
    void setupTitleBarViewForWindow(QMainWindow *window);
    void btnOpenFileFromMenuTapped();
    void btncloseFileFromMenuTapped();
    // Save writes this photo's last exported file again (the panel the first time); Save As
    // always opens the panel.
    void btnSaveFileFromMenuTapped();
    void btnSaveAsFileFromMenuTapped();
    void btnMinimizeWindowTapped(QObject *sender);
    void windowisResizing();
    void windowEndResizing();
    void setAllTextsForSliders();
    void resetMaskingSliders();
    void resetBlurSliders();
    void resetInFocusSliders();
    void resetAllSlidersAndTextfields();
    void controlTextDidChange(QLineEdit *field);
    bool keyDown(QKeyEvent *event);
    void adjustPaintEraseview();
    void drawPaintCustomAlfterDelay();
    void btnProcessTapped(QObject *sender);
    void applyeffectOnPreviewInBackground();

    // An intake lays the screen out and repaints the canvas once, at its end.
    class IntakeBatch;
    // What the comforts and the zoom are given to work on.
    ZoomController::Surface zoomSurface() const;
    ScreenComforts::Screen comfortsScreen();
    void buildViews();
    void layoutViews();
    void registerOnBus();
    void connectCollaborators();
    void openPanelFinished(const QString &chosenPath);
    // Asks first when the photo would replace an unexported mask, then takes it in.
    void takeIn(const QString &path, bool fromOpenPanel);
    void takeInAsked(const QString &path, bool fromOpenPanel);
    // A window-modal warning with one "OK" button, deleted when it closes.
    QMessageBox *openAlert(const QString &text, const QString &informativeText = {});
    void intakeTail();
    void fitPhoto();
    void applyBrushFromSliders();
    float hardnessFromSlider() const;
    void sliderMoved(SliderTable::Slider id);
    void buildCanvas(QWidget *container);
    void initialCanvasSet();
    void placeCanvas(const QRectF &frame);
    void showCanvasCleared();
    void hideCanvasCleared();
    void keepCanvasSteps();
    void modeChanged(ScreenState::Mode mode);
    void openSavePanel(QPointer<QAbstractButton> sender);
    void startExport(const QString &path, const SavePanel::Options &options);
    // Save As with the panel, or Save again to this photo's last file.
    void saveFromMenu(bool saveAs);
    void handOverInBackground(const ShareService &service, const QImage &image);
    void closeColorPanel();
    void buildRateButton();
    void exportStateChanged(ExportController::State state);
    void exportStageChanged(ExportPipeline::Stage stage);
    void exportFinished(const ExportController::Result &result);

    ScreenViews m_ui;
    QPointer<HoverButton> btnRateUs;

    ScreenServices m_services;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_demoWindow;
    QPointer<QMainWindow> m_windowMain;
    QPointer<QMenuBar> m_menuBar;
    EditorDocument *m_document;
    ScreenState *m_state;
    PreviewController *m_preview;
    ExportController *m_export;
    QPointer<SettingsPanel> m_panel;
    QPointer<ExportProgressView> m_exportProgress;
    ScreenComforts *m_comforts = nullptr;

    qint64 m_resizedSourceKey = 0;
    QPointer<AKPaintView> m_paintView;
    std::unique_ptr<AKPaintControl> m_paintControl;
    QStringList m_arrformatsSupportedByIM;
    QPointer<SavePanel> m_savePanel;
    QString m_fileTypeToExportImage;
    QString m_pathToExportImage;
    bool m_isSocialShareTapped = false;
    RateUsPrompt *m_ratePrompt = nullptr;
    bool m_settingsVisible = false;
    // The written file opens a moment after the export; a new export or intake cancels it.
    QTimer m_openWrittenFile;
    // Set while an intake runs: layout and canvas repaint wait for its end.
    int m_intakeDepth = 0;
    bool m_layoutPending = false;
    bool m_repaintPending = false;
    bool m_dragPreviewPending = false;
    int m_layoutPasses = 0;
};
