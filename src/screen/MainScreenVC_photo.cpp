// The screen over its photo: the views shown, fitted and laid out for the photo taken in (or for
// none), the tool views, the information bar and the screen's alerts. How a photo comes in is
// PhotoIntake's.
#include "imagefiles/FileUtils.h"
#include "screen/CanvasController.h"
#include "screen/ExportProgressView.h"
#include "screen/MainScreenVC.h"
#include "screen/PhotoSummary.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"
#include "screen/ZoomController.h"
#include "screen/ZoomState.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <utility>

// Lays the screen out and repaints the canvas once, when the outermost intake step ends.
class MainScreenVC::IntakeBatch
{
public:
    explicit IntakeBatch(MainScreenVC *screen) : m_screen(screen) { ++m_screen->m_intakeDepth; }
    ~IntakeBatch()
    {
        if (--m_screen->m_intakeDepth > 0)
            return;
        if (std::exchange(m_screen->m_layoutPending, false))
            m_screen->fitPhoto();
        if (std::exchange(m_screen->m_repaintPending, false))
            m_screen->m_canvas->repaintKept();
    }
    IntakeBatch(const IntakeBatch &) = delete;
    IntakeBatch &operator=(const IntakeBatch &) = delete;

private:
    MainScreenVC *m_screen;
};

void MainScreenVC::intakeTail()
{
    m_settings->resetAll();
    resizeImageToFitContainer(m_document->photo());
    selectedImageChanged();
}

void MainScreenVC::resizeImageToFitContainer(const QImage &)
{
    if (!m_view)
        return;
    if (m_intakeDepth > 0) {
        m_layoutPending = true;
        return;
    }
    fitPhoto();
}

void MainScreenVC::fitPhoto()
{
    // A photo taken in by its content is shown whatever its name says.
    if (m_document->photo().isNull()) {
        m_settingsVisible = false;
        layoutViews();
        m_ui.txtAddPhoto->show();
        m_ui.vwDragging->show();
        m_ui.vwPreviewContainer->hide();
        m_ui.vwSettingOptions->hide();
        return;
    }
    m_settingsVisible = true;
    layoutViews();
    m_ui.vwDragging->hide();
    m_ui.vwPreviewContainer->show();
    m_ui.vwSettingOptions->show();

    const QRectF frame = ZoomState::fittedFrame(QSizeF(m_document->photo().size()),
                                                QSizeF(m_ui.vwPreviewContainer->size()));
    const QSizeF fitted = frame.size();
    // Widgets sit on whole points; the fractional origin rounds to the nearest one.
    const QRect viewFrame(qRound(frame.x()), qRound(frame.y()), int(fitted.width()),
                          int(fitted.height()));
    m_ui.imgvwBeforeBokesh->setGeometry(viewFrame);
    m_canvas->place(QRectF(viewFrame));
    m_ui.imgvwAfterBokesh->setGeometry(viewFrame);
    const QSize scaledSize(int(fitted.width()), int(fitted.height()));
    // Every resize step fits again; scaling a large photo anew for an unchanged size is waste.
    if (resizedInputImage().size() != scaledSize ||
        m_resizedSourceKey != m_document->photo().cacheKey()) {
        m_preview->setPhoto(
            FileUtils::sharedUtils().scaleImage(m_document->photo(), QSizeF(scaledSize)));
        m_resizedSourceKey = m_document->photo().cacheKey();
    }
    m_ui.touchDrawView->setGeometry(viewFrame);
    m_ui.imgvwBeforeBokesh->setImage(resizedInputImage());
    m_ui.imgvwAfterBokesh->setImage(resizedInputImage());
    // A zoomed view is laid out again over the new area; a new photo comes in fitted.
    if (m_comforts)
        m_comforts->zoom()->pictureFitted();
}

void MainScreenVC::selectedImageChanged()
{
    const int t = toolType();
    showHideRightMenu();
    btnResetTapped(nullptr);
    setupBottomSummaryInfo();
    m_ui.btnExport->setEnabled(true);
    m_ui.btnShareService->setEnabled(true);
    if (t != ToolNone)
        setupRightSettingOptionWithSelectionIndex(t);
    m_settings->selectTool(m_ui.btnPaint);
    if (m_services.uiDisabledChanged)
        m_services.uiDisabledChanged(false);
}

void MainScreenVC::setupRightSettingOptionWithSelectionIndex(int tool)
{
    btnResetTapped(nullptr);
    if (toolType() == ToolNone)
        showHideRightMenu();
    m_state->setTool(tool);
    m_ui.vwRightContainer->show();
    m_canvas->showCleared();
    adjustPaintEraseview();
    if (auto *bar = m_ui.scrollvwSettings->verticalScrollBar())
        bar->setValue(0);
}

void MainScreenVC::btnResetTapped(QObject *)
{
    m_preview->setMask(QImage());
    m_state->setTool(ToolNone);
    m_ui.imgvwBeforeBokesh->setImage(resizedInputImage());
    m_ui.imgvwAfterBokesh->setImage(resizedInputImage());
    m_canvas->hideCleared();
    if (m_view)
        m_view->unsetCursor();
}

void MainScreenVC::showHideRightMenu()
{
    if (!m_document->photo().isNull()) {
        m_ui.vwRightContainer->show();
        m_settingsVisible = true;
        layoutViews();
        resizeImageToFitContainer(m_document->photo());
        m_ui.vwBottomContainer->show();
    } else {
        m_ui.vwRightContainer->hide();
        m_settingsVisible = false;
        layoutViews();
        m_ui.vwBottomContainer->hide();
    }
}

void MainScreenVC::setupBottomSummaryInfo()
{
    const QFileInfo info(m_document->photoPath());
    m_ui.txtPhotoSize->setText(
        PhotoSummary::line(m_document->photo().size(), info.exists() ? info.size() : 0,
                           [this](const char *key) { return localizedText(key); }));
    m_ui.txtFilePath->setText(info.fileName());
    m_ui.vwBottom->show();
}

QMessageBox *MainScreenVC::openAlert(const QString &text, const QString &informativeText)
{
    QWidget *window = viewWindow();
    const QString ok = localizedText("OK");
    return m_services.alert ? m_services.alert(window, text, informativeText, ok)
                            : windowModalAlert(window, text, informativeText, ok);
}

void MainScreenVC::showAlertWithTitle(const QString &title, const QString &message)
{
    openAlert(title, message);
}

void MainScreenVC::inOneLayout(const std::function<void()> &work)
{
    IntakeBatch batch(this);
    work();
}

void MainScreenVC::photoDraggedWithPath(const QString &path)
{
    m_intake->takeIn(path);
}

void MainScreenVC::photoAccepted(const std::shared_ptr<PhotoFile> &record)
{
    m_exportFlow->photoChanged();
    m_panel->cancelPendingTypedValues();
    m_state->setHasPhoto(true);
    if (m_services.photoTaken)
        m_services.photoTaken(record);
    // The surround stays the screen's own dark ground: a copy of the photo there would show
    // what the painted regions hide, around the picture and through the settings panel.
    m_ui.imageVwBG->setImage(QImage());
    m_ui.vwDragging->hide();
    setupRightSettingOptionWithSelectionIndex(ToolPaint);
}
