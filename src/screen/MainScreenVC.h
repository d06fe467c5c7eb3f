#pragma once

#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "effects/SliderTable.h"
#include "paint/AKPaintStep.h"
#include "paint/AKPaintView.h"
#include "screen/ExportController.h"
#include "screen/ExportFlow.h"
#include "screen/ExportProgressView.h"
#include "screen/FileDraggingView.h"
#include "screen/PhotoIntake.h"
#include "screen/SavePanel.h"
#include "screen/ScreenComforts.h"
#include "screen/ScreenServices.h"
#include "screen/ScreenState.h"
#include "screen/ScreenViews.h"
#include "screen/SettingsController.h"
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

    // --- intake: the open panel, drops, Open Recent, a second start ---
    PhotoIntake *intake() const { return m_intake; }
    void photoDraggedWithPath(const QString &path) override;
    void setupRightSettingOptionWithSelectionIndex(int tool);
    void btnResetTapped(QObject *sender);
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

    // --- settings panel: what a moved slider, a typed value, a reset or a tool does ---
    SettingsController *settingsController() const { return m_settings; }

    // --- canvas over the photo ---
    AKPaintView *paintView() const { return m_paintView; }
    AKPaintControl *paintControl() const { return m_paintControl.get(); }
    void brushDrawedRegionUpdate();
    void mousemoveOutFromImageRegion();
    void mousemoveInsideImageRegion();

    // --- preview ---
    void applyCustomEnhanceFilterOnPreviewImage();
    // The preview's mask brought to the canvas's steps, at the canvas's size.
    void drawPreviewMask();
    static QImage addBackgroundToImage(const QImage &image, const QColor &color);
    static QString captureDateText(const QDateTime &when);

    // --- export, Save, Save As and share ---
    ExportFlow *exportFlow() const { return m_exportFlow; }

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
    // The window the screen's view is in; null before the view is built.
    QWidget *viewWindow() const { return m_view ? m_view->window() : nullptr; }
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
    // Controls of the collaborators placed in the screen's views.
    void addToInfoBar(QWidget *control, QWidget *before);
    void addUnderBrushTools(QWidget *button);
    void addBesidePhotoSize(QWidget *control) const;
    void registerOnBus();
    void connectCollaborators();
    // What the intake is given to work on; the screen's part once a photo is read.
    PhotoIntake::Screen intakeScreen();
    void photoAccepted(const std::shared_ptr<PhotoFile> &record);
    // A window-modal warning with one "OK" button, deleted when it closes.
    QMessageBox *openAlert(const QString &text, const QString &informativeText = {});
    void intakeTail();
    void fitPhoto();
    void applyBrushFromSliders();
    float hardnessFromSlider() const;
    // What the settings handlers are given to work on.
    SettingsController::Screen settingsScreen();
    void buildCanvas(QWidget *container);
    void initialCanvasSet();
    void placeCanvas(const QRectF &frame);
    void showCanvasCleared();
    void hideCanvasCleared();
    void keepCanvasSteps();
    void modeChanged(ScreenState::Mode mode);
    // What the export flow is given to work on.
    ExportFlow::Screen exportFlowScreen();
    void buildRateButton();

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
    SettingsController *m_settings = nullptr;
    QPointer<ExportProgressView> m_exportProgress;
    ScreenComforts *m_comforts = nullptr;
    PhotoIntake *m_intake = nullptr;
    ExportFlow *m_exportFlow = nullptr;

    qint64 m_resizedSourceKey = 0;
    QPointer<AKPaintView> m_paintView;
    std::unique_ptr<AKPaintControl> m_paintControl;
    RateUsPrompt *m_ratePrompt = nullptr;
    bool m_settingsVisible = false;
    // Set while an intake runs: layout and canvas repaint wait for its end.
    int m_intakeDepth = 0;
    bool m_layoutPending = false;
    bool m_repaintPending = false;
    int m_layoutPasses = 0;
};
