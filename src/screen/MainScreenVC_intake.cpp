// Photo intake: open panel, drops, the validity check, fitting and the screen's layout states.
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/ReadableFormats.h"
#include "l10n/LocalizedFormat.h"
#include "screen/ExportProgressView.h"
#include "screen/MainScreenVC.h"
#include "screen/PhotoProblemTexts.h"
#include "screen/PhotoSummary.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"
#include "screen/ZoomController.h"
#include "screen/ZoomState.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <unistd.h>
#include <utility>

// The formats the photo reader decodes (ImageSource); other files are refused anyway.
static QStringList imageNameFilters()
{
    // The patterns go inside the parentheses, where Qt's name filter syntax looks for wildcards.
    // As this is the list's one entry, the panel offers no "all files" choice.
    return {QStringLiteral("Images (%1)").arg(ReadableFormats::namePatterns())};
}

// Returns as soon as the panel is open; the choice arrives later in the finished handler, which
// hands the path to openPanelFinished.
void MainScreenVC::btnAddPhotoTapped(QObject *sender)
{
    auto *dialog = new QFileDialog(m_view ? m_view->window() : nullptr);
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the other properties, because Qt wants the choice between native and own dialog
    // made before the dialog is configured.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(imageNameFilters());
    dialog->setWindowModality(Qt::WindowModal);
    if (const QString folder = m_comforts->openFolder(); !folder.isEmpty())
        dialog->setDirectory(folder);
    // The button may be destroyed while the panel is open. The guarded pointer then reads null,
    // the cast yields null and the uncheck is skipped.
    QPointer<QObject> senderGuard(sender);
    QObject::connect(dialog, &QFileDialog::finished, this, [this, dialog, senderGuard](int result) {
        // Done before the early return, so the button comes up again after a cancel as well as
        // after a choice.
        if (auto *button = qobject_cast<QAbstractButton *>(senderGuard.data()))
            button->setChecked(false);
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            return;
        dialog->hide();
        // Nothing of the closed panel stays on screen while the photo is read.
        if (m_view)
            m_view->window()->repaint();
        openPanelFinished(files.first());
    });
    dialog->open();
}

// Lays the screen out and repaints the canvas once, when the outermost intake step ends.
class MainScreenVC::IntakeBatch
{
public:
    // Batches nest through the counter on the screen. While it is above zero, layoutViews and
    // resizeImageToFitContainer only set m_layoutPending.
    explicit IntakeBatch(MainScreenVC *screen) : m_screen(screen) { ++m_screen->m_intakeDepth; }
    ~IntakeBatch()
    {
        // An inner batch takes the depth from 2 to 1 and leaves; the outermost takes it from 1 to
        // 0 and does the deferred work.
        if (--m_screen->m_intakeDepth > 0)
            return;
        // The depth is already 0 here, so the layoutViews call inside fitPhoto really lays out
        // instead of marking itself pending again. The fit comes before the repaint, so the canvas
        // is painted at its final geometry.
        if (std::exchange(m_screen->m_layoutPending, false))
            m_screen->fitPhoto();
        if (std::exchange(m_screen->m_repaintPending, false))
            m_screen->drawPaintCustomAlfterDelay();
    }
    // A copy would lower the depth twice for one increment.
    IntakeBatch(const IntakeBatch &) = delete;
    IntakeBatch &operator=(const IntakeBatch &) = delete;

private:
    MainScreenVC *m_screen;
};

void MainScreenVC::openPanelFinished(const QString &chosenPath)
{
    // The trash check belongs to the open panel's path; a dropped file goes from
    // photoDraggedWithPath straight to takeIn.
    if (isPathInTrash(chosenPath)) {
        openAlert(localizedText("ERROR_CANT_PROCESS"))->setObjectName(QStringLiteral("trashAlert"));
        return;
    }
    takeIn(chosenPath, true);
}

// The actual intake is a continuation given to the question about unsaved work. It holds its own
// copy of the path and a guarded pointer, so it does nothing if the screen is gone when it is
// called.
void MainScreenVC::takeIn(const QString &path, bool fromOpenPanel)
{
    QPointer<MainScreenVC> self(this);
    m_comforts->askBeforeLosingWork(ScreenComforts::Loss::Open, [self, path, fromOpenPanel] {
        if (self)
            self->takeInAsked(path, fromOpenPanel);
    });
}

void MainScreenVC::takeInAsked(const QString &path, bool fromOpenPanel)
{
    // A rendering in progress holds the open photo's record; the next photo waits for it.
    if (m_export->isBusy())
        return;
    bool taken = false;
    {
        // The scope bounds the batch. Accepting the photo and intakeTail ask for layout several
        // times, and all of these end in one fitPhoto at the closing brace.
        IntakeBatch batch(this);
        if (isValidImage(path)) {
            intakeTail();
            taken = true;
        }
    }
    // Reported after the batch has closed, when the photo is already fitted and laid out.
    if (taken)
        m_comforts->photoTakenIn(path);
    if (fromOpenPanel && m_view)
        m_view->window()->repaint();
}

bool MainScreenVC::isPathInTrash(const QString &path)
{
    // Made absolute but not resolved: a symbolic link is judged by where the link lies, not by its
    // target.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    // The trailing slash keeps the match to whole folder names: with /home/u/.local/share/Trash/,
    // a file in Trash/files matches and one in Trash2 does not.
    const QString homeTrash =
        QDir::cleanPath(dataHome + QStringLiteral("/Trash")) + QLatin1Char('/');
    if (absolute.startsWith(homeTrash))
        return true;
    // Trash folders at the top of other volumes: .Trash-UID, or .Trash/UID.
    const QString uid = QString::number(getuid());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The bound leaves out the last component, so a file that is itself named like a trash folder
    // doesn't count. For user 1000, /media/usb/.Trash-1000/files/a.jpg splits into five parts and
    // matches at i = 2.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == QStringLiteral(".Trash-") + uid)
            return true;
        // Something must lie below the user's folder: /mnt/.Trash/1000/a.jpg matches at i = 1,
        // since 3 < 4, while /mnt/.Trash/1000 itself does not.
        if (parts[i] == QStringLiteral(".Trash") && i + 2 < parts.size() && parts[i + 1] == uid)
            return true;
    }
    return false;
}

void MainScreenVC::photoDraggedWithPath(const QString &path)
{
    takeIn(path, false);
}

void MainScreenVC::intakeTail()
{
    resetAllSlidersAndTextfields();
    // Inside the batch this just records that a fit is due; selectedImageChanged therefore runs
    // before the new photo has been scaled.
    resizeImageToFitContainer(m_document->photo());
    selectedImageChanged();
}

// More than a check: on success the file becomes the document's photo and the screen's state is
// switched over to it. A refusal returns before any of that, so the photo already open stays as it
// was.
bool MainScreenVC::isValidImage(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const auto text = [this](const char *key) { return localizedText(key); };
    const auto refuse = [&](const ImageProblem &problem) {
        // Whatever the reason, the user hears it: nothing opens silently or half-way.
        const PhotoProblemTexts::Alert alert = PhotoProblemTexts::forProblem(problem, name, text);
        showAlertWithTitle(alert.title, alert.message);
        return false;
    };
    const EditorDocument::Reading reading = EditorDocument::read(path);
    if (reading.image.isNull())
        return refuse(reading.problem);
    // At most one of these two alerts appears, a shortfall going before damage, and the photo is
    // opened all the same.
    if (const auto partly = PhotoProblemTexts::forShortfall(reading.shortfall, name, text))
        showAlertWithTitle(partly->title, partly->message);
    else if (const auto damaged = PhotoProblemTexts::forDamage(reading.damage, name, text))
        showAlertWithTitle(damaged->title, damaged->message);
    const std::shared_ptr<PhotoFile> &file = reading.file;
    // From here on the old photo is replaced; the export progress and the typed values still
    // pending are dropped because they belong to it.
    m_document->setPhoto(path, reading.image, file);
    m_openWrittenFile.stop();
    m_exportProgress->clear();
    m_panel->cancelPendingTypedValues();
    m_state->setHasPhoto(true);
    if (m_services.photoTaken)
        m_services.photoTaken(file);
    // The surround stays the screen's own dark ground: a copy of the photo there would show
    // what the painted regions hide, around the picture and through the settings panel.
    m_ui.imageVwBG->setImage(QImage());
    m_ui.vwDragging->hide();
    // Leaves the paint tool selected before intakeTail runs.
    setupRightSettingOptionWithSelectionIndex(ToolPaint);
    return true;
}

// The argument is ignored; the fit reads the document's photo when it runs, which may be at the
// end of a batch.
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
    // Set before layoutViews, which passes it on to the layout. The layout in turn must precede
    // the fit below, which measures the preview container.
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
    placeCanvas(QRectF(viewFrame));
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
    // Remembered first, because btnResetTapped below sets the tool to ToolNone; the saved value
    // lets the tool be set up again afterwards.
    const int t = toolType();
    showHideRightMenu();
    btnResetTapped(nullptr);
    setupBottomSummaryInfo();
    m_ui.btnExport->setEnabled(true);
    m_ui.btnShareService->setEnabled(true);
    if (t != ToolNone)
        setupRightSettingOptionWithSelectionIndex(t);
    segmentPaintEraseTapped(m_ui.btnPaint);
    if (m_services.uiDisabledChanged)
        m_services.uiDisabledChanged(false);
}

void MainScreenVC::setupRightSettingOptionWithSelectionIndex(int tool)
{
    // The reset must precede setTool, since it clears the tool along with the mask.
    btnResetTapped(nullptr);
    if (toolType() == ToolNone)
        showHideRightMenu();
    m_state->setTool(tool);
    m_ui.vwRightContainer->show();
    showCanvasCleared();
    adjustPaintEraseview();
    if (auto *bar = m_ui.scrollvwSettings->verticalScrollBar())
        bar->setValue(0);
}

void MainScreenVC::btnResetTapped(QObject *)
{
    // A null image stands for "no mask"; both views then go back to the plain scaled photo.
    m_preview->setMask(QImage());
    m_state->setTool(ToolNone);
    m_ui.imgvwBeforeBokesh->setImage(resizedInputImage());
    m_ui.imgvwAfterBokesh->setImage(resizedInputImage());
    hideCanvasCleared();
    if (m_view)
        m_view->unsetCursor();
}

void MainScreenVC::showHideRightMenu()
{
    if (!m_document->photo().isNull()) {
        m_ui.vwRightContainer->show();
        m_settingsVisible = true;
        layoutViews();
        // Showing the settings changes the room left for the preview, so the photo is fitted again
        // after the layout.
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
    // A file that no longer exists is summed up with a size of 0 bytes.
    m_ui.txtPhotoSize->setText(
        PhotoSummary::line(m_document->photo().size(), info.exists() ? info.size() : 0,
                           [this](const char *key) { return localizedText(key); }));
    m_ui.txtFilePath->setText(info.fileName());
    m_ui.vwBottom->show();
}

// Returns the box so that a caller can go on with it, as openPanelFinished does to name it. An
// alert service, if set, takes the place of the window-modal box.
QMessageBox *MainScreenVC::openAlert(const QString &text, const QString &informativeText)
{
    QWidget *window = m_view ? m_view->window() : nullptr;
    const QString ok = localizedText("OK");
    return m_services.alert ? m_services.alert(window, text, informativeText, ok)
                            : windowModalAlert(window, text, informativeText, ok);
}

void MainScreenVC::showAlertWithTitle(const QString &title, const QString &message)
{
    openAlert(title, message);
}
