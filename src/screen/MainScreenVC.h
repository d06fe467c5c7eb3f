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
#include "screen/ScreenOffers.h"
#include "screen/ScreenServices.h"
#include "screen/ScreenState.h"
#include "screen/ScreenViews.h"
#include "screen/ScreenWindowParts.h"
#include "screen/SettingsController.h"
#include "screen/SettingsPanel.h"
#include "screen/WindowButtons.h"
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

class QDateTime;
class QMessageBox;
class QMenuBar;
class QWidget;
class AKPaintControl;
class CanvasController;
class PhotoFile;
class PreviewController;
class PreviewDriver;
class ScreenComforts;
class RateUsSheet;

// The one editing screen: it shows the document (EditorDocument) in its views (ScreenViews,
// private), lays them out over the photo, and hands the work behind them to collaborators, each
// given what it works on and none holding the screen:
// - how a photo comes in: PhotoIntake (PhotoIntake::Screen);
// - what the settings panel's values do: SettingsController (SettingsController::Screen), the
//   panel itself being SettingsPanel;
// - the live preview: PreviewController, asked by PreviewDriver; the canvas over the photo:
// AKPaintView;
// - export, Save, Save As and share: ExportFlow (ExportFlow::Screen) over ExportController;
// - undo, mask tools, overlay, keys, remembered choices, unsaved work: ScreenComforts
//   (ScreenComforts::Screen), with the zoom (ZoomController::Surface);
// - the title bar's close, minimise and zoom buttons: WindowButtons;
// - the rate button, the rate sheet after an export, the tips: ScreenOffers (ScreenOffers::Screen);
// - the screen's state (photo, tool, busy): ScreenState.
// Its own member functions are split across files by concern: the set-up and wiring
// (MainScreenVC.cpp), what each collaborator is given (MainScreenVC_interfaces.cpp), views and
// layout, the views over the photo, shell, texts, canvas and preview.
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
    // The photo, mask, settings and exports the screen shows.
    EditorDocument *document() const { return m_document; }
    ScreenState *screenState() const { return m_state; }
    // The open panel, drops, Open Recent, a second start.
    PhotoIntake *intake() const { return m_intake; }
    SettingsPanel *settingsPanel() const { return m_panel; }
    // What a moved slider, a typed value, a reset or a tool button does.
    SettingsController *settingsController() const { return m_settings; }
    PreviewController *previewController() const { return m_preview; }
    // Export, Save, Save As and share.
    ExportFlow *exportFlow() const { return m_exportFlow; }
    ExportController *exportController() const { return m_export; }
    ExportProgressView *exportProgressView() const { return m_exportProgress; }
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

    // --- the views over the photo ---
    // A dropped file (FileDraggingView) goes to the intake.
    void photoDraggedWithPath(const QString &path) override;
    void setupRightSettingOptionWithSelectionIndex(int tool);
    void btnResetTapped(QObject *sender);

    // --- texts ---
    // The text of a language key in the table in use.
    QString localizedText(const char *key) const;
    void setLocalizedStrings();
    static void setButtonsHighlightColor(HoverButton *button);

    // --- shell: window buttons, menus ---
    WindowButtons *windowButtons() const { return m_windowButtons; }
    void btnCloseWindowTapped(QObject *)
    {
        if (m_windowButtons)
            m_windowButtons->close();
    }
    void setMenuBar(QMenuBar *menuBar);
    QMainWindow *windowMain() const { return m_windowMain; }

    using WindowParts = ScreenWindowParts;
    WindowParts windowParts() const;

    // Width of the settings column, in points.
    static constexpr int kSettingsWidth = ScreenViews::kSettingsWidth;
    static constexpr int kTitleBarHeight = ScreenViews::kTitleBarHeight;

    // --- canvas over the photo (CanvasController) ---
    AKPaintView *paintView() const;
    AKPaintControl *paintControl() const;
    // What the canvas's signals do: a stroke ended, the pointer left or entered the photo.
    void brushDrawedRegionUpdate();
    void mousemoveOutFromImageRegion();
    void mousemoveInsideImageRegion();

    // --- preview ---
    // A composition asked for now (PreviewDriver::requestNow).
    void applyCustomEnhanceFilterOnPreviewImage();
    static QImage addBackgroundToImage(const QImage &image, const QColor &color);
    static QString captureDateText(const QDateTime &when);

    // --- engage: the rate button and sheet, the tips ---
    ScreenOffers *offers() const { return m_offers; }
    void addDemoWindow() { m_offers->showTips(); }
    RateUsSheet *winRateUs() const { return m_offers ? m_offers->rateSheet() : nullptr; }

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
    // --- set-up and wiring ---
    void loadView();
    void initialViewSet();
    void registerOnBus();
    void connectCollaborators();
    // What each collaborator is given to work on.
    PhotoIntake::Screen intakeScreen();
    SettingsController::Screen settingsScreen();
    ExportFlow::Screen exportFlowScreen();
    ScreenComforts::Screen comfortsScreen();
    ZoomController::Surface zoomSurface() const;
    void modeChanged(ScreenState::Mode mode);

    // --- views and layout ---
    void buildViews();
    void layoutViews();
    // The window the screen's view is in; null before the view is built.
    QWidget *viewWindow() const { return m_view ? m_view->window() : nullptr; }
    // Controls of the collaborators placed in the screen's views.
    void addToInfoBar(QWidget *control, QWidget *before);
    void addUnderBrushTools(QWidget *button);
    void addToInfoBarEnd(QWidget *control);
    void addBesidePhotoSize(QWidget *control) const;

    // --- the views over the photo ---
    // An intake lays the screen out and repaints the canvas once, at its end.
    class IntakeBatch;
    // `work` runs as one intake: one layout pass and one canvas repaint at its end.
    void inOneLayout(const std::function<void()> &work);
    // The screen's part once the intake has read a photo, and once it is in.
    void photoAccepted(const std::shared_ptr<PhotoFile> &record);
    void intakeTail();
    void resizeImageToFitContainer(const QImage &image);
    void fitPhoto();
    void selectedImageChanged();
    void showHideRightMenu();
    void setupBottomSummaryInfo();
    // A window-modal warning with one "OK" button, deleted when it closes.
    QMessageBox *openAlert(const QString &text, const QString &informativeText = {});
    void showAlertWithTitle(const QString &title, const QString &message);

    // --- shell ---
    void setupTitleBarViewForWindow(QMainWindow *window);
    void btnOpenFileFromMenuTapped();
    void btncloseFileFromMenuTapped();
    // Save writes this photo's last exported file again (the panel the first time); Save As
    // always opens the panel.
    void btnSaveFileFromMenuTapped();
    void btnSaveAsFileFromMenuTapped();
    void windowisResizing();
    void windowEndResizing();

    // --- canvas ---
    void buildCanvas(QWidget *container);
    void adjustPaintEraseview();
    float hardnessFromSlider() const;

    // --- engage ---
    ScreenOffers::Screen offersScreen();

    ScreenViews m_ui;

    ScreenServices m_services;
    QPointer<QWidget> m_view;
    QPointer<QMainWindow> m_windowMain;
    QPointer<QMenuBar> m_menuBar;

    // Collaborators, all children of the screen.
    EditorDocument *m_document;
    ScreenState *m_state;
    PreviewController *m_preview;
    PreviewDriver *m_previewDriver = nullptr;
    ExportController *m_export;
    QPointer<SettingsPanel> m_panel;
    SettingsController *m_settings = nullptr;
    QPointer<ExportProgressView> m_exportProgress;
    ExportFlow *m_exportFlow = nullptr;
    ScreenComforts *m_comforts = nullptr;
    PhotoIntake *m_intake = nullptr;
    WindowButtons *m_windowButtons = nullptr;
    ScreenOffers *m_offers = nullptr;

    CanvasController *m_canvas = nullptr;
    // The photo the preview's fitted copy was scaled from.
    qint64 m_resizedSourceKey = 0;
    bool m_settingsVisible = false;
    // Set while an intake runs: layout and canvas repaint wait for its end.
    int m_intakeDepth = 0;
    bool m_layoutPending = false;
    bool m_repaintPending = false;
    int m_layoutPasses = 0;
};
