// Export: the save panel with its format, quality and metadata options, the review of the
// accepted file, the full-resolution rendering in the background, the writing with the source's
// metadata, and the completion that says where the file went.
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "effects/CoreFilterObject.h"
#include "engage/RatePrompt.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/FileChecks.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/PhotoFile.h"
#include "l10n/LocalizedFormat.h"
#include "paint/AKPaintView.h"
#include "paint/StrokeRaster.h"
#include "screen/DesktopOpening.h"
#include "screen/ExportProgressView.h"
#include "screen/ExportTargetReview.h"
#include "screen/MainScreenVC.h"
#include "screen/PhotoProblemTexts.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace {
// Milliseconds between a finished export and the rate sheet. exportFinished has returned, and
// exportCompleted has been emitted, before the sheet comes up.
constexpr int kRateSheetDelayMs = 200;
} // namespace

ExportFormats MainScreenVC::exportFormatsForSourceExtension(const QString &extension)
{
    return ExportFormats::forSourceExtension(extension);
}

void MainScreenVC::btnExportDenoisedImageTapped(QObject *sender)
{
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton *>(sender);
    // One rendering or hand-over at a time; a click while one runs changes nothing.
    if (m_export->isBusy() || m_state->isBusy() || !m_document->photoFile()) {
        if (button)
            button->setChecked(false);
        return;
    }
    // A preview computing now is waited for; then the panel opens.
    m_export->afterPreview([this, button] { openSavePanel(button); });
}

void MainScreenVC::btnSaveAsFileFromMenuTapped()
{
    saveFromMenu(true);
}

void MainScreenVC::saveFromMenu(bool saveAs)
{
    const QString earlier = saveAs ? QString() : lastSavedPathForPhoto();
    if (earlier.isEmpty()) {
        btnExportDenoisedImageTapped(m_ui.btnExport);
        return;
    }
    if (m_export->isBusy() || m_state->isBusy())
        return;
    exportToAcceptedPath(earlier, m_document->rememberedTarget().choice, earlier);
}

QString MainScreenVC::lastSavedPathForPhoto() const
{
    if (m_document->photoPath().isEmpty())
        return {};
    return m_document->rememberedTarget().path;
}

void MainScreenVC::openSavePanel(QPointer<QAbstractButton> button)
{
    if (!m_document->photoFile() || !m_view)
        return;
    const ExportFormats formats =
        exportFormatsForSourceExtension(m_document->photoFile()->fileExtension());
    m_arrformatsSupportedByIM = formats.extensions;
    // Where, and in which format, the last export went; the photo's own folder and format
    // before the first.
    const QString photoFolder = QFileInfo(m_document->photoPath()).absolutePath();
    auto *panel = new SavePanel(m_view->window(), formats, m_document->photoPath(),
                                m_comforts ? m_comforts->exportFolder(photoFolder) : photoFolder,
                                m_document->exportChoice(),
                                [this](const char *key) { return localizedText(key); });
    if (m_comforts)
        panel->formatPopup()->setCurrentIndex(m_comforts->exportFormatIndex(formats.extensions));
    m_savePanel = panel;
    QObject::connect(panel, &QFileDialog::finished, this, [this, panel, button](int result) {
        if (button)
            button->setChecked(false);
        const QString path = result == QDialog::Accepted ? panel->acceptedPath() : QString();
        if (path.isEmpty()) {
            Q_EMIT savePanelFinished(false);
            return;
        }
        // Whether an export starts is known once the target is checked and, where it replaces
        // a file, confirmed.
        exportToAcceptedPath(path, panel->options(), QString(),
                             [this](bool started) { Q_EMIT savePanelFinished(started); });
    });
    panel->open();
}

void MainScreenVC::selectFormat(QObject *)
{
    if (m_savePanel)
        m_savePanel->selectFormat();
}

void MainScreenVC::exportToAcceptedPath(const QString &path, const SavePanel::Options &options,
                                        const QString &earlierExport,
                                        const std::function<void(bool started)> &decided)
{
    const auto tell = [decided](bool started) {
        if (decided)
            decided(started);
    };
    if (!m_document->photoFile() || !m_view) {
        tell(false);
        return;
    }
    using ExportTargetReview::Review;
    const Review review =
        ExportTargetReview::review(path, m_document->photoPath(), earlierExport,
                                   [this](const char *key) { return localizedText(key); });
    switch (review.verdict) {
    case Review::Refuse:
        // Before anything is rendered: the user can choose another place at once.
        showAlertWithTitle(review.title, review.message);
        tell(false);
        return;
    case Review::Go:
        tell(true);
        startExport(review.target.path, options);
        return;
    case Review::Confirm:
        break;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), review.title,
                                QMessageBox::NoButton, m_view->window());
    box->setObjectName(review.replacesLoadedPhoto ? QStringLiteral("replaceOriginalConfirmation")
                                                  : QStringLiteral("replaceConfirmation"));
    box->setInformativeText(review.message);
    QPushButton *replace = box->addButton(localizedText("REPLACE"), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("btnReplace"));
    QPushButton *cancel = box->addButton(localizedText("CANCEL"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelReplace"));
    // Return keeps the file; replacing takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    const QString target = review.target.path;
    QObject::connect(box, &QMessageBox::buttonClicked, this,
                     [this, replace, target, options, tell](QAbstractButton *clicked) {
                         tell(clicked == replace);
                         if (clicked == replace)
                             startExport(target, options);
                     });
    box->open();
}

void MainScreenVC::startExport(const QString &path, const SavePanel::Options &options)
{
    m_document->setExportChoice(options);
    m_fileTypeToExportImage = QFileInfo(path).suffix();
    m_pathToExportImage = path;
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationNames::notificationSaveChnagesUnsaved));
    saveOutPutImage(m_pathToExportImage);
}

void MainScreenVC::saveOutPutImage(const QString &path)
{
    m_openWrittenFile.stop();
    m_exportProgress->clear();
    const QString outputPath = m_isSocialShareTapped ? QString() : path;
    // The request is made when the rendering starts, after any preview it waited for, so it
    // holds the record and the mask of the picture the screen shows then. The photo's record
    // comes from the intake; it is not read again for its properties.
    const bool started = m_export->start([this, outputPath] {
        // The canvas as it is now, also when the preview of its last stroke is still queued.
        if (m_state->hasTool())
            drawPreviewMask();
        ExportPipeline::Request request;
        request.imageUrl = m_document->photoPath();
        // Drawn again from the steps at the photo's upright size, not the canvas's picture
        // enlarged: the window's size never reaches the file, and edges stay as sharp as the
        // brush's hardness. No mask yet means no effect, as in the preview.
        if (!maskImage().isNull()) {
            const auto steps = m_paintView->arrDrawedPoints();
            request.maskImage = StrokeRaster::render(steps ? *steps : AKPaintStepList(),
                                                     m_document->photo().size());
        }
        request.settings = m_document->settings();
        request.outputPath = outputPath;
        // A share shows the rendering; an export goes straight into its file, in bands where
        // it can be, as the command line's does.
        request.keepRendering = outputPath.isEmpty();
        if (m_document->photoFile())
            request.writing = ExportPipeline::writingContext(
                *m_document->photoFile(), m_arrformatsSupportedByIM, m_fileTypeToExportImage,
                m_document->exportChoice().quality);
        request.writing.privacy = m_document->exportChoice().privacy;
        request.writing.keepPeople = m_document->exportChoice().keepPeople;
        return request;
    });
    if (!started)
        m_isSocialShareTapped = false;
}

void MainScreenVC::exportStateChanged(ExportController::State state)
{
    const bool busy = state != ExportController::State::Idle;
    m_state->setBusy(busy);
    auto *bar = qobject_cast<QProgressBar *>(m_ui.progressBar.data());
    switch (state) {
    case ExportController::State::Idle:
        m_ui.progressBar->hide();
        if (bar)
            bar->setValue(0);
        break;
    case ExportController::State::WaitingForPreview:
        break;
    case ExportController::State::Rendering:
        if (bar) {
            bar->setRange(0, int(ExportPipeline::Stage::Writing) + 1);
            bar->setValue(0);
        }
        m_ui.progressBar->show();
        m_ui.progressBar->raise();
        exportStageChanged(ExportPipeline::Stage::Reading);
        break;
    case ExportController::State::Cancelling:
        m_exportProgress->showStage(localizedText("EXPORT_CANCELLING"), localizedText("CANCEL"),
                                    false);
        break;
    }
}

void MainScreenVC::exportStageChanged(ExportPipeline::Stage stage)
{
    if (m_export->state() != ExportController::State::Rendering)
        return;
    static constexpr const char *keys[] = {"EXPORT_STAGE_READING", "EXPORT_STAGE_BLURRING",
                                           "EXPORT_STAGE_BLENDING", "EXPORT_STAGE_WRITING"};
    m_exportProgress->showStage(localizedText(keys[int(stage)]), localizedText("CANCEL"),
                                m_export->canCancel() && stage != ExportPipeline::Stage::Writing);
    if (auto *bar = qobject_cast<QProgressBar *>(m_ui.progressBar.data()))
        bar->setValue(int(stage));
}

void MainScreenVC::exportFinished(const ExportController::Result &result)
{
    const bool sharing = std::exchange(m_isSocialShareTapped, false);
    if (result.cancelled) {
        m_exportProgress->showMessage(localizedText("EXPORT_CANCELLED"));
        Q_EMIT exportCompleted(false);
        return;
    }
    m_document->setLastExport(result.image);
    // Why nothing was rendered: the memory it needs in the user's language, else the
    // rendering's own words.
    const auto renderingReason = [&]() -> QString {
        if (result.problem.kind == ImageProblem::Kind::TooLarge)
            return PhotoProblemTexts::forProblem(
                       result.problem, QFileInfo(m_document->photoPath()).fileName(),
                       [this](const char *key) { return localizedText(key); })
                .message;
        return result.problem.message.isEmpty() ? localizedText("ERROR_PHOTO_UNREADABLE")
                                                : result.problem.message;
    };
    if (sharing) {
        m_exportProgress->clear();
        if (result.image.isNull()) {
            showAlertWithTitle(localizedText("ERROR_CANT_SHARE_IMAGE"),
                               LocalizedFormat::format(localizedText("ERROR_SHARE_RENDER_FAILED"),
                                                       {renderingReason()}));
            Q_EMIT exportCompleted(false);
            return;
        }
        Q_EMIT exportCompleted(true);
        showSharingServicePickerWithImage(result.image);
        return;
    }
    const ImageWriteResult written = !result.rendered
                                         ? ImageWriteResult::failure(result.problem)
                                         : result.written.value_or(ImageWriteResult::success());
    if (!written.ok) {
        m_exportProgress->clear();
        // The user must know the photo was not saved; the file they expect is not there.
        const QString message =
            LocalizedFormat::format(localizedText("ERROR_EXPORT_FAILED"),
                                    {!result.rendered ? renderingReason() : written.errorString});
        showAlertWithTitle(localizedText("SAVE_IMAGE"), message);
        Q_EMIT exportCompleted(false);
        return;
    }
    // The writer may have added the extension the content calls for.
    const QString path = written.writtenPath.isEmpty() ? result.path : written.writtenPath;
    m_pathToExportImage = path;
    m_document->rememberTarget(path);
    // The file may be the photo itself, whose size the information bar shows.
    setupBottomSummaryInfo();
    // What the metadata lost by design is said beside where the file went.
    QStringList saved = {LocalizedFormat::format(localizedText("EXPORT_SAVED_TO"),
                                                 {QDir::toNativeSeparators(path)})};
    for (const MetadataTransferNotice &notice : written.metadataNotices)
        saved << LocalizedFormat::format(localizedText(notice.key.toLatin1().constData()),
                                         notice.arguments);
    m_exportProgress->showSaved(saved.join(QLatin1Char('\n')), path,
                                localizedText("SHOW_IN_FOLDER"));
    if (RatePrompt::isWanted(QCoreApplication::applicationVersion()))
        QTimer::singleShot(kRateSheetDelayMs, this, [this] { showAlertForRateApp(); });
    if (SavePanel::opensWrittenFile())
        m_openWrittenFile.start();
    Q_EMIT exportCompleted(true);
}

// Opens the exported file itself, not its folder. If that fails, the text is replaced only while
// the progress view still shows this path, so a newer message is not overwritten.
void MainScreenVC::openOutputFolder()
{
    const QString path = m_pathToExportImage;
    if (path.isEmpty() || DesktopOpening::openFile(path))
        return;
    // Nothing on this desktop opens it: the window says where it is instead.
    if (m_exportProgress->savedPath() == path)
        m_exportProgress->showSaved(
            LocalizedFormat::format(localizedText("EXPORT_SAVED_NO_VIEWER"),
                                    {QDir::toNativeSeparators(path),
                                     QDir::toNativeSeparators(QFileInfo(path).absolutePath())}),
            path, localizedText("SHOW_IN_FOLDER"));
}

void MainScreenVC::showExportInFolder()
{
    // Taken from the saved message, not from m_pathToExportImage, which startExport already points
    // at the next target before anything is written there.
    const QString path = m_exportProgress->savedPath();
    if (path.isEmpty() || DesktopOpening::openFolder(QFileInfo(path).absolutePath()))
        return;
    m_exportProgress->showMessage(LocalizedFormat::format(localizedText("EXPORT_FOLDER_NOT_OPENED"),
                                                          {QDir::toNativeSeparators(path)}));
}

// This check and the ones after it only forward to FileChecks, so a changed rule belongs there.
bool MainScreenVC::checkForFileAvailabilityAtFilePath(const QString &path)
{
    return FileChecks::checkForFileAvailabilityAtFilePath(path);
}

bool MainScreenVC::checkForLockedFile(const QString &path)
{
    return FileChecks::checkForLockedFile(path);
}

bool MainScreenVC::checkForReadOnlyFilePath(const QString &path)
{
    return FileChecks::checkForReadOnlyFilePath(path);
}

bool MainScreenVC::checkForReadOnlyParentFolderPath(const QString &path)
{
    return FileChecks::checkForReadOnlyParentFolderPath(path);
}

bool MainScreenVC::checkForReadOnlyParentFolder(const QVariantMap &folder)
{
    return FileChecks::checkForReadOnlyParentFolder(folder);
}
