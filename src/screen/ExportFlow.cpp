/*
 * Carries an export or a share from the click to the written file or the chosen service. An export
 * passes the save panel and the target check before startExport(); a share goes to render()
 * without a path, or reuses the last rendering. Both kinds of rendering run in the exporter and
 * end in finished(), where m_sharing tells them apart. The exporter's state changes drive the
 * screen's busy flag, which the background hand-over also sets by hand because the exporter is
 * idle then.
 */
#include "screen/ExportFlow.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "document/EditorDocument.h"
#include "document/StrokeMaskRows.h"
#include "engage/RatePrompt.h"
#include "imagefiles/FileChecks.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/ShareServices.h"
#include "l10n/LocalizedFormat.h"
#include "screen/DesktopOpening.h"
#include "screen/ExportProgressView.h"
#include "screen/ExportTargetReview.h"
#include "screen/PhotoProblemTexts.h"
#include "screen/ScreenState.h"
#include "screen/ShareMenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <utility>

namespace {
// The rating offer runs from the event loop this long after finished(), when exportCompleted has
// already gone out.
constexpr int kRateSheetDelayMs = 200;
// The "copied" confirmation stays this long.
constexpr int kCopiedMessageMs = 4000;

// startExport() and shareTapped() post this before any rendering, so it does not tell whether a
// file was written.
void postUnsavedChangesSaved()
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationNames::notificationSaveChnagesUnsaved));
}
} // namespace

ExportFlow::ExportFlow(Screen screen, QObject *parent) : QObject(parent), m_s(std::move(screen))
{
    // Starting a single-shot timer again puts the opening off instead of adding a second one.
    m_openWrittenFile.setSingleShot(true);
    m_openWrittenFile.setInterval(200);
    connect(&m_openWrittenFile, &QTimer::timeout, this, [this] { openWrittenFile(); });
    connect(m_s.exporter, &ExportController::stateChanged, this, &ExportFlow::stateChanged);
    connect(m_s.exporter, &ExportController::stageChanged, this, &ExportFlow::stageChanged);
    connect(m_s.exporter, &ExportController::finished, this, &ExportFlow::finished);
    // Cancel goes straight to the exporter; this class hears of it through stateChanged() and
    // finished().
    connect(m_s.progress, &ExportProgressView::cancelTapped, m_s.exporter,
            &ExportController::cancel);
    connect(m_s.progress, &ExportProgressView::showInFolderTapped, this,
            [this] { showInFolder(); });
}

void ExportFlow::photoChanged()
{
    // An opening still pending would bring up the file exported from the photo before.
    m_openWrittenFile.stop();
    m_s.progress->clear();
}

// --- export ---

void ExportFlow::exportTapped(QAbstractButton *sender)
{
    // Guarded, because the panel may open only after a wait for the preview and closes later
    // still; the button may be gone by then.
    QPointer<QAbstractButton> button(sender);
    // One rendering or hand-over at a time; a click while one runs changes nothing.
    if (m_s.exporter->isBusy() || m_s.state->isBusy() || !m_s.document->photoFile()) {
        // No panel will open whose end would release the button, so it is released here.
        if (button)
            button->setChecked(false);
        return;
    }
    // A preview computing now is waited for; then the panel opens.
    m_s.exporter->afterPreview([this, button] { openSavePanel(button); });
}

void ExportFlow::saveFromMenu(bool saveAs)
{
    // With an earlier export at a.jpg, a plain save goes to a.jpg again without the panel. Save
    // as, or a photo not exported yet, leaves this empty and opens the panel.
    const QString earlier = saveAs ? QString() : lastSavedPathForPhoto();
    if (earlier.isEmpty()) {
        exportTapped(m_s.exportButton);
        return;
    }
    // This road skips exportTapped(), so it needs the busy check itself.
    if (m_s.exporter->isBusy() || m_s.state->isBusy())
        return;
    // The path goes in twice, as the target and as the earlier export, which tells the review that
    // they are the same file. The panel's road passes an empty earlier path.
    exportToAcceptedPath(earlier, m_s.document->rememberedTarget().choice, earlier);
}

QString ExportFlow::lastSavedPathForPhoto() const
{
    if (m_s.document->photoPath().isEmpty())
        return {};
    return m_s.document->rememberedTarget().path;
}

void ExportFlow::openSavePanel(QPointer<QAbstractButton> button)
{
    // Looked up again here, since the photo or the window may have changed while a preview was
    // waited for.
    QWidget *window = m_s.window();
    if (!m_s.document->photoFile() || !window)
        return;
    const ExportFormats formats =
        ExportFormats::forSourceExtension(m_s.document->photoFile()->fileExtension());
    // Kept for request(), which runs after the panel has closed.
    m_formats = formats.extensions;
    // Where, and in which format, the last export went; the photo's own folder and format
    // before the first.
    const QString photoFolder = QFileInfo(m_s.document->photoPath()).absolutePath();
    auto *panel =
        new SavePanel(window, formats, m_s.document->photoPath(), m_s.exportFolder(photoFolder),
                      m_s.document->exportChoice(), m_s.text);
    // The index counts in the same extension list the panel was built with, so both have to come
    // from one `formats`.
    panel->formatPopup()->setCurrentIndex(m_s.exportFormatIndex(formats.extensions));
    m_savePanel = panel;
    // Runs for an accepted and a dismissed panel alike, so the button is released either way.
    QObject::connect(panel, &QFileDialog::finished, this, [this, panel, button](int result) {
        if (button)
            button->setChecked(false);
        const QString path = result == QDialog::Accepted ? panel->acceptedPath() : QString();
        // An accepted panel without a path counts as dismissed.
        if (path.isEmpty()) {
            Q_EMIT savePanelFinished(false);
            return;
        }
        // Whether an export starts is known once the target is checked and, where it replaces
        // a file, confirmed.
        exportToAcceptedPath(path, panel->options(), QString(),
                             [this](bool started) { Q_EMIT savePanelFinished(started); });
    });
    // open() returns at once; the rest happens in the handler above.
    panel->open();
}

void ExportFlow::exportToAcceptedPath(const QString &path, const SavePanel::Options &options,
                                      const QString &earlierExport,
                                      const std::function<void(bool started)> &decided)
{
    // saveFromMenu() gives no callback, and calling an empty std::function would throw. It is
    // captured by value because the confirmation answers after this method has returned.
    const auto tell = [decided](bool started) {
        if (decided)
            decided(started);
    };
    QWidget *window = m_s.window();
    if (!m_s.document->photoFile() || !window) {
        tell(false);
        return;
    }
    using ExportTargetReview::Review;
    const Review review =
        ExportTargetReview::review(path, m_s.document->photoPath(), earlierExport, m_s.text);
    switch (review.verdict) {
    case Review::Refuse:
        // Before anything is rendered: the user can choose another place at once.
        m_s.alert(review.title, review.message);
        tell(false);
        return;
    case Review::Go:
        // Told before the start, so that savePanelFinished precedes the signals of the rendering.
        tell(true);
        startExport(review.target.path, options);
        return;
    case Review::Confirm:
        break;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), review.title,
                                QMessageBox::NoButton, window);
    box->setObjectName(review.replacesLoadedPhoto ? QStringLiteral("replaceOriginalConfirmation")
                                                  : QStringLiteral("replaceConfirmation"));
    box->setInformativeText(review.message);
    QPushButton *replace = box->addButton(m_s.text("REPLACE"), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("btnReplace"));
    QPushButton *cancel = box->addButton(m_s.text("CANCEL"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelReplace"));
    // Return keeps the file; replacing takes a deliberate choice.
    box->setDefaultButton(cancel);
    // Escape clicks Cancel too, so `tell` hears false on that way as well.
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Copied out, because the review is a local that is gone when the button is clicked.
    const QString target = review.target.path;
    QObject::connect(box, &QMessageBox::buttonClicked, this,
                     [this, replace, target, options, tell](QAbstractButton *clicked) {
                         // As in the Go case, the answer goes out before the rendering starts.
                         tell(clicked == replace);
                         if (clicked == replace)
                             startExport(target, options);
                     });
    box->open();
}

void ExportFlow::startExport(const QString &path, const SavePanel::Options &options)
{
    // Stored before render(), because request() reads the quality and the privacy choices back
    // from the document.
    m_s.document->setExportChoice(options);
    // Only the last part counts: photo.final.jpg gives jpg. request() passes it on to the writing
    // context.
    m_fileType = QFileInfo(path).suffix();
    m_path = path;
    postUnsavedChangesSaved();
    render(m_path);
}

void ExportFlow::render(const QString &path)
{
    m_openWrittenFile.stop();
    m_s.progress->clear();
    // An empty path is what marks a share further on: request() then keeps the rendering in
    // memory.
    const QString outputPath = m_sharing ? QString() : path;
    // The request is made when the rendering starts, after any preview it waited for, so it
    // holds the record and the mask of the picture the screen shows then.
    const bool started = m_s.exporter->start([this, outputPath] { return request(outputPath); });
    // A refused start never reaches finished(), which normally clears the flag; left set, it would
    // turn the next export into a share.
    if (!started)
        m_sharing = false;
}

// Collects all the rendering needs from the document as it stands when the exporter calls this,
// just before the work moves to the pool. Without mask steps maskRows stays unset.
ExportPipeline::Request ExportFlow::request(const QString &outputPath) const
{
    const EditorDocument &document = *m_s.document;
    ExportPipeline::Request request;
    request.imageUrl = document.photoPath();
    // Drawn again from the steps at the photo's upright size, not the canvas's picture
    // enlarged: the window's size never reaches the file, and edges stay as sharp as the
    // brush's hardness. Its rows are drawn by the export as it needs them (in bands beside the
    // photo's decoding where it can), so no full-size mask is held. The photo's record comes
    // from the intake; it is not read again.
    if (const std::optional<AKPaintStepList> steps = m_s.maskSteps())
        request.maskRows = std::make_shared<StrokeMaskRows>(*steps, document.photo().size());
    request.settings = document.settings();
    request.outputPath = outputPath;
    // A share shows the rendering; an export goes straight into its file, in bands where
    // it can be, as the command line's does.
    request.keepRendering = outputPath.isEmpty();
    if (document.photoFile())
        request.writing = ExportPipeline::writingContext(
            *document.photoFile(), m_formats, m_fileType, document.exportChoice().quality);
    // Set after the context, because that assignment replaces the whole of request.writing.
    request.writing.privacy = document.exportChoice().privacy;
    request.writing.keepPeople = document.exportChoice().keepPeople;
    return request;
}

void ExportFlow::stateChanged(ExportController::State state)
{
    // Waiting and cancelling count as busy too, so exportTapped() and shareTapped() refuse during
    // them.
    m_s.state->setBusy(state != ExportController::State::Idle);
    QProgressBar *bar = m_s.progressBar;
    switch (state) {
    case ExportController::State::Idle:
        bar->hide();
        bar->setValue(0);
        break;
    case ExportController::State::WaitingForPreview:
        break;
    case ExportController::State::Rendering:
        // The keys in stageChanged() put Writing at 3, so the range is 0 to 4 and the bar stands
        // at three quarters, not full, while the file is written.
        bar->setRange(0, int(ExportPipeline::Stage::Writing) + 1);
        bar->setValue(0);
        bar->show();
        bar->raise();
        // Shown at once, since the worker's first report arrives later through the event queue.
        // The exporter is already in Rendering when it signals, so the check in stageChanged()
        // lets this pass.
        stageChanged(ExportPipeline::Stage::Reading);
        break;
    case ExportController::State::Cancelling:
        // The false stands where stageChanged() passes whether Cancel can still work: a second
        // Cancel would do nothing.
        m_s.progress->showStage(m_s.text("EXPORT_CANCELLING"), m_s.text("CANCEL"), false);
        break;
    }
}

void ExportFlow::stageChanged(ExportPipeline::Stage stage)
{
    // The exporter still forwards stages while cancelling; showing them would overwrite the
    // cancelling message.
    if (m_s.exporter->state() != ExportController::State::Rendering)
        return;
    // Indexed by the stage's value, so the order has to match ExportPipeline::Stage, and a new
    // stage needs its key at the same place.
    static constexpr const char *keys[] = {"EXPORT_STAGE_READING", "EXPORT_STAGE_BLURRING",
                                           "EXPORT_STAGE_BLENDING", "EXPORT_STAGE_WRITING"};
    // The phase turns to writing only when the pipeline asks for permission, so canCancel() may
    // still be true when the Writing stage is reported; the stage is therefore checked as well.
    m_s.progress->showStage(m_s.text(keys[int(stage)]), m_s.text("CANCEL"),
                            m_s.exporter->canCancel() && stage != ExportPipeline::Stage::Writing);
    m_s.progressBar->setValue(int(stage));
}

// Gives the reason to put into an alert. A photo that is too large gets a text naming the file;
// other problems use their own message, or the general unreadable text when they have none.
QString ExportFlow::renderingReason(const ExportController::Result &result) const
{
    if (result.problem.kind == ImageProblem::Kind::TooLarge)
        return PhotoProblemTexts::forProblem(
                   result.problem, QFileInfo(m_s.document->photoPath()).fileName(), m_s.text)
            .message;
    return result.problem.message.isEmpty() ? m_s.text("ERROR_PHOTO_UNREADABLE")
                                            : result.problem.message;
}

void ExportFlow::finished(const ExportController::Result &result)
{
    // Read and cleared in one step ahead of the early returns, so that the next rendering starts
    // out as an export.
    const bool sharing = std::exchange(m_sharing, false);
    // Returns before setLastExport(), so a cancelled run leaves an earlier rendering available for
    // sharing.
    if (result.cancelled) {
        m_s.progress->showMessage(m_s.text("EXPORT_CANCELLED"));
        Q_EMIT exportCompleted(false);
        return;
    }
    // An export that kept no rendering stores a null image here, and a later share then renders
    // anew.
    m_s.document->setLastExport(result.image);
    if (sharing) {
        m_s.progress->clear();
        if (result.image.isNull()) {
            m_s.alert(m_s.text("ERROR_CANT_SHARE_IMAGE"),
                      LocalizedFormat::format(m_s.text("ERROR_SHARE_RENDER_FAILED"),
                                              {renderingReason(result)}));
            Q_EMIT exportCompleted(false);
            return;
        }
        // Reports the rendering only; what becomes of the share is told later by shareHandedOver.
        Q_EMIT exportCompleted(true);
        showShareMenu(result.image);
        return;
    }
    // Three cases: nothing rendered is a failure with the pipeline's problem; a rendering without
    // a write result counts as success; otherwise the writer's own result decides.
    const ImageWriteResult written = !result.rendered
                                         ? ImageWriteResult::failure(result.problem)
                                         : result.written.value_or(ImageWriteResult::success());
    if (!written.ok) {
        m_s.progress->clear();
        // The user must know the photo was not saved; the file they expect is not there.
        const QString message = LocalizedFormat::format(
            m_s.text("ERROR_EXPORT_FAILED"),
            {!result.rendered ? renderingReason(result) : written.errorString});
        m_s.alert(m_s.text("SAVE_IMAGE"), message);
        Q_EMIT exportCompleted(false);
        return;
    }
    // The writer may have added the extension the content calls for.
    const QString path = written.writtenPath.isEmpty() ? result.path : written.writtenPath;
    // The path really written replaces the one asked for: if "a" became "a.jpg", the delayed
    // opening and the next plain save both use "a.jpg".
    m_path = path;
    m_s.document->rememberTarget(path);
    if (m_s.fileWritten)
        m_s.fileWritten();
    // What the metadata lost by design is said beside where the file went.
    QStringList saved = {
        LocalizedFormat::format(m_s.text("EXPORT_SAVED_TO"), {QDir::toNativeSeparators(path)})};
    // Each notice becomes a line of its own under the path. The Latin-1 bytes are a temporary that
    // lasts until the end of the statement, long enough for the call to text().
    for (const MetadataTransferNotice &notice : written.metadataNotices)
        saved << LocalizedFormat::format(m_s.text(notice.key.toLatin1().constData()),
                                         notice.arguments);
    m_s.progress->showSaved(saved.join(QLatin1Char('\n')), path, m_s.text("SHOW_IN_FOLDER"));
    if (RatePrompt::isWanted(QCoreApplication::applicationVersion()))
        QTimer::singleShot(kRateSheetDelayMs, this, [this] { m_s.offerRating(); });
    if (SavePanel::opensWrittenFile())
        m_openWrittenFile.start();
    Q_EMIT exportCompleted(true);
}

// Called by the timer after a successful export. When no application takes the file, the message
// is replaced only if the progress view still shows this very path, so a newer message stays.
void ExportFlow::openWrittenFile()
{
    const QString path = m_path;
    if (path.isEmpty() || DesktopOpening::openFile(path))
        return;
    // Nothing on this desktop opens it: the window says where it is instead.
    if (m_s.progress->savedPath() == path)
        m_s.progress->showSaved(
            LocalizedFormat::format(m_s.text("EXPORT_SAVED_NO_VIEWER"),
                                    {QDir::toNativeSeparators(path),
                                     QDir::toNativeSeparators(QFileInfo(path).absolutePath())}),
            path, m_s.text("SHOW_IN_FOLDER"));
}

void ExportFlow::showInFolder()
{
    // Taken from the view and not from m_path, which startExport() already sets to the next target
    // before that file exists.
    const QString path = m_s.progress->savedPath();
    if (path.isEmpty() || DesktopOpening::openFolder(QFileInfo(path).absolutePath()))
        return;
    m_s.progress->showMessage(LocalizedFormat::format(m_s.text("EXPORT_FOLDER_NOT_OPENED"),
                                                      {QDir::toNativeSeparators(path)}));
}

// --- share ---

void ExportFlow::closeColorPanel()
{
    QWidget *window = m_s.window();
    if (!window)
        return;
    // Only visible dialogs are rejected; hidden ones have nothing to close and would merely signal
    // again.
    for (QColorDialog *dialog : window->findChildren<QColorDialog *>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
}

void ExportFlow::shareTapped()
{
    // Runs before the checks, so the colour dialog closes even when the share is then refused.
    closeColorPanel();
    const QString photoPath = m_s.document->photoPath();
    if (m_s.exporter->isBusy() || m_s.state->isBusy() || photoPath.isEmpty())
        return;
    const bool available = FileChecks::checkForFileAvailabilityAtFilePath(photoPath);
    // Asked only for a file that is there, so a missing photo is reported as not available and a
    // locked one as access denied.
    const bool locked = available && FileChecks::checkForLockedFile(photoPath);
    if (!available || locked) {
        m_s.alert(m_s.text("ERROR_CANT_SHARE_IMAGE"),
                  QStringLiteral("\n %1").arg(m_s.text(available ? "ERROR_ACCESS_DENIED_SOURCE"
                                                                 : "ERROR_PHOTO_NOT_AVAILABLE")));
        return;
    }
    postUnsavedChangesSaved();
    // The rendering of an export (or an earlier share) stands while no new preview started.
    if (!m_s.document->lastExport().isNull()) {
        // This road renders nothing, so exportCompleted is not emitted.
        showShareMenu(m_s.document->lastExport());
        return;
    }
    // Set before render(), which reads it to leave the output path empty.
    m_sharing = true;
    render(QString());
}

void ExportFlow::showShareMenu(const QImage &image)
{
    qInfo("show SocialServiceProvider !!");
    // The menu hangs below the export button; without one there is no place to show it.
    QAbstractButton *anchor = m_s.exportButton;
    if (!anchor)
        return;
    // The services depend on the format of the loaded photo; with no photo file the extension is
    // empty.
    const QList<ShareService> services = ShareServices::available(ShareServices::fileFormatFor(
        m_s.document->photoFile() ? m_s.document->photoFile()->fileExtension() : QString()));
    auto *menu = new ShareMenu(services, m_s.text, !image.isNull(), anchor);
    // The image is captured by value, which shares its pixels and keeps them even if the
    // document's last export is replaced while the menu is open.
    QObject::connect(menu, &ShareMenu::picked, this,
                     [this, image](const ShareService &service) { handOver(service, image); });
    menu->popupBelow(anchor);
}

void ExportFlow::handOver(const ShareService &service, const QImage &image)
{
    qInfo("Picked this service: %s", qPrintable(service.description()));
    // The clipboard takes the image itself, here on the main thread; the other services need a
    // file first.
    if (service.kind == ShareService::Clipboard) {
        ShareServices::copyToClipboard(image);
        m_s.progress->showMessage(m_s.text("SHARE_COPIED"), kCopiedMessageMs);
        Q_EMIT shareHandedOver(true);
        return;
    }
    handOverInBackground(service, image);
}

void ExportFlow::handOverInBackground(const ShareService &service, const QImage &image)
{
    // The file is written in a private folder off the main thread (a large TIFF takes seconds);
    // meanwhile no other rendering or hand-over starts.
    const QString name = service.application ? service.application->name() : QString();
    // The exporter is idle during a hand-over, so its state changes do not set this.
    m_s.state->setBusy(true);
    m_s.progress->showMessage(LocalizedFormat::format(m_s.text("SHARE_PREPARING"), {name}));
    // What the job needs is read here on the main thread and copied into it, so the worker never
    // touches the document.
    const EditorDocument &document = *m_s.document;
    ImageExportContext context;
    if (document.photoFile())
        context = ExportPipeline::writingContext(
            *document.photoFile(),
            ExportFormats::forSourceExtension(document.photoFile()->fileExtension()).extensions,
            QString(), document.exportChoice().quality);
    // After the context, whose assignment would overwrite these two.
    context.privacy = document.exportChoice().privacy;
    context.keepPeople = document.exportChoice().keepPeople;
    // Drops only the last extension: holiday.2.jpg gives holiday.2.
    const QString baseName = QFileInfo(document.photoPath()).completeBaseName();
    // Followed only in the queued call on the main thread, where this object may have been deleted
    // meanwhile.
    QPointer<ExportFlow> self(this);
    QThreadPool::globalInstance()->start([self, service, image, context, baseName, name] {
        const ImageWriteResult written = ShareServices::writeSharedFile(image, context, baseName);
        QMetaObject::invokeMethod(
            qApp,
            [self, service, written, name] {
                if (!self)
                    return;
                // Follows the exporter instead of plainly clearing the flag, so that a rendering
                // in progress would still count as busy.
                self->m_s.state->setBusy(self->m_s.exporter->isBusy());
                // Begins with the writer's error. A failed write skips handOver(), so that text
                // stays; otherwise handOver() can put in its own.
                QString error = written.errorString;
                const bool ok =
                    written.ok && ShareServices::handOver(service, written.writtenPath, &error);
                // Removes the preparing message on success and failure alike, before any alert
                // comes up.
                self->m_s.progress->clear();
                if (!ok)
                    self->m_s.alert(self->m_s.text("ERROR_CANT_SHARE_IMAGE"),
                                    LocalizedFormat::format(self->m_s.text("ERROR_SHARE_FAILED"),
                                                            {name, error}));
                Q_EMIT self->shareHandedOver(ok);
            },
            Qt::QueuedConnection);
    });
}
