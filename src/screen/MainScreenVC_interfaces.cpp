// What each collaborator of the screen is given to work on: the views, the document and state it
// reads, and the calls back into the screen, in one place.
#include "paint/AKPaintControl.h"
#include "screen/CanvasController.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"
#include "screen/PreviewDriver.h"

#include <QProgressBar>

// Hands each collaborator a struct of views, shared model objects and callbacks, so that it can
// work on the screen through that struct alone. Plain members are copied when a struct is built,
// so the views and the canvas must exist by then. Members used inside the callbacks are looked up
// at each call, which lets collaborators refer to one another whatever order they are created in.
// The callbacks capture the screen itself and must not be called after it is destroyed.
ZoomController::Surface MainScreenVC::zoomSurface() const
{
    // Filled by position, so the order must follow the fields of Surface; swapping two entries of
    // compatible types would still compile.
    return {m_view,
            m_ui.vwPreviewContainer,
            m_ui.imgvwBeforeBokesh,
            m_ui.imgvwAfterBokesh,
            m_ui.touchDrawView,
            m_canvas->canvas(),
            m_document,
            m_preview,
            m_state,
            [this](const char *key) { return localizedText(key); },
            [this](QWidget *readout) { addBesidePhotoSize(readout); }};
}

MainScreenVC::WindowParts MainScreenVC::windowParts() const
{
    // Also filled by position; the inner braces group the three top buttons into one field.
    return {m_ui.mainBG,
            m_ui.imageVwBG,
            m_ui.vwTopContainer,
            m_ui.headerBG,
            {m_ui.btnAddPhoto, m_ui.btnExport, m_ui.btnShareService}};
}

ScreenComforts::Screen MainScreenVC::comfortsScreen()
{
    ScreenComforts::Screen s;
    s.root = m_view;
    s.previewArea = m_ui.vwPreviewContainer;
    s.after = m_ui.imgvwAfterBokesh;
    // Canvas and brush are fetched through m_canvas right here, so the canvas controller has to be
    // set up before this is called.
    s.canvas = m_canvas->canvas();
    s.brush = m_canvas->brush();
    s.paintButton = m_ui.btnPaint;
    s.eraserButton = m_ui.btnEraser;
    // Asked at each use rather than stored, since the window can be attached or go away later; the
    // result may then be null.
    s.window = [this] { return m_windowMain.data(); };
    s.closeButton = [this]() -> QAbstractButton * { return m_ui.btnCloseWindow.data(); };
    s.document = m_document;
    s.state = m_state;
    s.panel = m_panel;
    s.preview = m_preview;
    s.exporter = m_export;
    // Built anew from the same members, so zoom works on the very views and state listed above.
    s.zoom = zoomSurface();
    s.text = [this](const char *key) { return localizedText(key); };
    s.addToInfoBar = [this](QWidget *control, QWidget *before) { addToInfoBar(control, before); };
    s.addUnderBrushTools = [this](QWidget *button) { addUnderBrushTools(button); };
    s.requestPreview = [this] { m_previewDriver->requestSoon(); };
    s.exportPhoto = [this] { m_exportFlow->exportTapped(m_ui.btnExport); };
    s.selectTool = [this](IMGButton *tool) { m_settings->selectTool(tool); };
    s.applyBrush = [this] { m_canvas->applyBrush(); };
    s.brushDiameterChanged = [this] { m_settings->brushDiameterChanged(); };
    s.brushHardnessChanged = [this] { m_settings->brushHardnessChanged(); };
    s.takeIn = [this](const QString &path) { m_intake->takeIn(path); };
    s.alert = [this](const QString &title, const QString &message) {
        showAlertWithTitle(title, message);
    };
    s.retranslate = [this] { setLocalizedStrings(); };
    return s;
}

ExportFlow::Screen MainScreenVC::exportFlowScreen()
{
    ExportFlow::Screen s;
    s.document = m_document;
    s.state = m_state;
    s.exporter = m_export;
    s.progress = m_exportProgress;
    // Null if the view is not a QProgressBar.
    s.progressBar = qobject_cast<QProgressBar *>(m_ui.progressBar.data());
    s.exportButton = m_ui.btnExport;
    s.window = [this] { return viewWindow(); };
    s.text = [this](const char *key) { return localizedText(key); };
    s.alert = [this](const QString &title, const QString &message) {
        showAlertWithTitle(title, message);
    };
    s.exportFolder = [this](const QString &fallback) { return m_comforts->exportFolder(fallback); };
    s.exportFormatIndex = [this](const QStringList &extensions) {
        return m_comforts->exportFormatIndex(extensions);
    };
    // Three outcomes: no value when there is no mask, an empty list when there is a mask but the
    // canvas has no steps, otherwise a copy of the steps.
    s.maskSteps = [this]() -> std::optional<AKPaintStepList> {
        // The canvas as it is now, also when the preview of its last stroke is still queued.
        if (m_state->hasTool())
            m_previewDriver->drawMask();
        if (maskImage().isNull())
            return std::nullopt;
        const auto steps = m_canvas->canvas()->arrDrawedPoints();
        return steps ? *steps : AKPaintStepList();
    };
    s.offerRating = [this] {
        m_ui.progressBar->hide();
        m_offers->offerRating();
    };
    // The summary reads the file's size from disk again, so a write that changed the open file
    // shows up in the bar.
    s.fileWritten = [this] { setupBottomSummaryInfo(); };
    return s;
}

ScreenOffers::Screen MainScreenVC::offersScreen()
{
    ScreenOffers::Screen s;
    s.placeRateButton = [this](QWidget *button) { addToInfoBarEnd(button); };
    // Prefers the main window and falls back to the window of the view; the cast gives both
    // branches one pointer type.
    s.window = [this] {
        return m_windowMain ? static_cast<QWidget *>(m_windowMain) : viewWindow();
    };
    // Without a text service the key itself serves as the text.
    s.text = [this](const QString &key) { return m_services.text ? m_services.text(key) : key; };
    s.openLink =
        m_services.openLink ? m_services.openLink : LinkOpener(&DesktopLinks::openWithDesktop);
    // Asked once, while the struct is built, unlike the callbacks; without the service the URL is
    // empty.
    s.ownStorePage = m_services.ownStorePage ? m_services.ownStorePage() : QUrl();
    return s;
}

SettingsController::Screen MainScreenVC::settingsScreen()
{
    SettingsController::Screen s;
    s.panel = m_panel;
    s.document = m_document;
    s.state = m_state;
    s.brush = m_canvas->brush();
    s.canvas = m_canvas->canvas();
    s.root = m_view;
    // Two ways to the preview: this one goes through requestSoon, previewNow through requestNow.
    s.requestPreview = [this] { m_previewDriver->requestSoon(); };
    s.previewNow = [this] { m_previewDriver->requestNow(); };
    s.applyBrush = [this] { m_canvas->applyBrush(); };
    return s;
}

PhotoIntake::Screen MainScreenVC::intakeScreen()
{
    PhotoIntake::Screen s;
    s.document = m_document;
    s.exporter = m_export;
    s.window = [this] { return viewWindow(); };
    s.text = [this](const char *key) { return localizedText(key); };
    // Passes back the box openAlert made, where the alert callbacks of the other structs return
    // nothing.
    s.alert = [this](const QString &text, const QString &informativeText) {
        return openAlert(text, informativeText);
    };
    s.openFolder = [this] { return m_comforts->openFolder(); };
    // The continuation is moved on to the question about unsaved work, which decides whether the
    // opening proceeds.
    s.askBeforeOpening = [this](std::function<void()> proceed) {
        m_comforts->askBeforeLosingWork(ScreenComforts::Loss::Open, std::move(proceed));
    };
    s.photoAccepted = [this](const std::shared_ptr<PhotoFile> &record) { photoAccepted(record); };
    // Runs the work inside an IntakeBatch: layouts asked for by photoAccepted and photoShown
    // within it are carried out once, when the work ends.
    s.inOneLayout = [this](const std::function<void()> &work) { inOneLayout(work); };
    s.photoShown = [this] { intakeTail(); };
    s.photoTakenIn = [this](const QString &path) { m_comforts->photoTakenIn(path); };
    return s;
}
