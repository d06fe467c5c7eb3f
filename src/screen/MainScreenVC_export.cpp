// Export: the save panel with its format and quality options, the full-resolution rendering in
// the background, the writing with the source's metadata, and sharing of the same rendering.
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "controls/FlatSlider.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/FileChecks.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/PhotoFile.h"
#include "l10n/LocalizedFormat.h"
#include "paint/AKPaintView.h"
#include "screen/ExportProgressView.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QThreadPool>
#include <QUrl>
#include <utility>

ExportFormats MainScreenVC::exportFormatsForSourceExtension(const QString &extension)
{
    QStringList ext = {"jpeg", "tiff", "bmp", "gif", "png"};
    QStringList titles = {"JPEG (*.jpg)", "Tiff (*.tiff)", "BMP (*.bmp)", "GIF (*.gif)",
                          "PNG (*.png)"};
    auto front = [&](int index) {
        ext.move(index, 0);
        titles.move(index, 0);
    };
    if (extension == "png" || extension == "PNG")
        front(4);
    else if (extension == "jpg" || extension == "JPG")
        ext[0] = QStringLiteral("jpg");
    else if (extension == "bmp" || extension == "BMP")
        front(2);
    else if (extension == "tiff" || extension == "TIFF")
        front(1);
    else if (extension == "gif" || extension == "GIF")
        front(3);
    return {ext, titles};
}

void MainScreenVC::btnExportDenoisedImageTapped(QObject *sender)
{
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton *>(sender);
    // One rendering at a time; a click while one runs changes nothing.
    if (m_export->isBusy() || !m_photoFile) {
        if (button)
            button->setChecked(false);
        return;
    }
    // A preview computing now is waited for; then the panel opens.
    m_export->afterPreview([this, button] { openSavePanel(button); });
}

void MainScreenVC::openSavePanel(QPointer<QAbstractButton> button)
{
    if (!m_photoFile || !m_view)
        return;
    const ExportFormats formats = exportFormatsForSourceExtension(m_photoFile->fileExtension());
    m_arrformatsSupportedByIM = formats.extensions;

    auto *panel = new QFileDialog(m_view->window(), localizedText("SAVE_IMAGE"));
    panel->setObjectName(QStringLiteral("savePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setDirectory(m_comforts->exportFolder(QFileInfo(m_imageUrl).absolutePath()));
    panel->selectFile(QFileInfo(m_imageUrl).completeBaseName());
    m_savePanel = panel;

    // Options under the panel: the format pop-up and the JPEG quality.
    auto *options = new QWidget(panel);
    options->setObjectName(QStringLiteral("viewExportOptions"));
    auto *row = new QHBoxLayout(options);
    auto *lblFormat = new QLabel(localizedText("FORMAT"), options);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    auto *popup = new QComboBox(options);
    popup->setObjectName(QStringLiteral("btnPopupFileFormat"));
    popup->addItems(formats.titles);
    popup->setCurrentIndex(m_comforts->exportFormatIndex(formats.extensions));
    auto *quality = new QWidget(options);
    quality->setObjectName(QStringLiteral("viewExportQuality"));
    auto *qualityRow = new QHBoxLayout(quality);
    qualityRow->setContentsMargins(12, 0, 0, 0);
    auto *lblQuality = new QLabel(localizedText("QUALITY"), quality);
    lblQuality->setObjectName(QStringLiteral("lblQuality"));
    auto *lblLow = new QLabel(localizedText("LOW"), quality);
    lblLow->setObjectName(QStringLiteral("lblLow"));
    auto *qualitySlider = new FlatSlider(quality);
    qualitySlider->setObjectName(QStringLiteral("sliderExportQuality"));
    qualitySlider->setRange(0.0f, 1.0f);
    qualitySlider->setValue(m_exportQuality);
    qualitySlider->setMinimumWidth(160);
    QObject::connect(qualitySlider, &FlatSlider::sliderMoved, this,
                     [this](float v) { m_exportQuality = v; });
    auto *lblHigh = new QLabel(localizedText("HIGH"), quality);
    lblHigh->setObjectName(QStringLiteral("lblhigh"));
    qualityRow->addWidget(lblQuality);
    qualityRow->addWidget(lblLow);
    qualityRow->addWidget(qualitySlider);
    qualityRow->addWidget(lblHigh);
    row->addWidget(lblFormat);
    row->addWidget(popup);
    row->addWidget(quality);
    row->addStretch();
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount());
    QObject::connect(popup, &QComboBox::currentIndexChanged, this,
                     [this](int) { selectFormat(nullptr); });
    m_formatPopup = popup;
    m_exportQualityGroup = quality;
    selectFormat(popup);

    QObject::connect(panel, &QFileDialog::finished, this, [this, panel, button](int result) {
        if (button)
            button->setChecked(false);
        const bool accepted = result == QDialog::Accepted && !panel->selectedFiles().isEmpty();
        Q_EMIT savePanelFinished(accepted);
        if (!accepted)
            return;
        QString path = panel->selectedFiles().first();
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + panel->defaultSuffix();
        m_fileTypeToExportImage = QFileInfo(path).suffix();
        m_pathToExportImage = path;
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationNames::notificationSaveChnagesUnsaved));
        saveOutPutImage(m_pathToExportImage);
    });
    panel->open();
}

void MainScreenVC::selectFormat(QObject *)
{
    if (!m_savePanel || !m_formatPopup)
        return;
    const int index = m_formatPopup->currentIndex();
    const QString ext = m_arrformatsSupportedByIM.value(index);
    m_exportQualityGroup->setVisible(ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"));
    m_savePanel->setDefaultSuffix(ext);
    QStringList patterns = {QStringLiteral("*.") + ext};
    if (ext == QLatin1String("jpeg") || ext == QLatin1String("jpg"))
        patterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
    else if (ext == QLatin1String("tiff"))
        patterns << QStringLiteral("*.tif");
    m_savePanel->setNameFilter(m_formatPopup->currentText().section(QLatin1Char(' '), 0, 0) +
                               QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                               QLatin1Char(')'));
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
            m_preview->setMask(addBackgroundToImage(m_paintView->snapshot(), Qt::black));
        ExportPipeline::Request request;
        request.imageUrl = m_imageUrl;
        request.maskImage = maskImage();
        request.settings = createPresetObjectFromSettingWithTitle(QString());
        request.outputPath = outputPath;
        if (m_photoFile) {
            request.source = m_photoFile->source();
            request.writing = ExportPipeline::writingContext(
                *m_photoFile, m_arrformatsSupportedByIM, m_fileTypeToExportImage, m_exportQuality);
        }
        return request;
    });
    if (!started)
        m_isSocialShareTapped = false;
}

void MainScreenVC::exportStateChanged(ExportController::State state)
{
    const bool busy = state != ExportController::State::Idle;
    m_state->setBusy(busy);
    auto *bar = qobject_cast<QProgressBar *>(progressBar.data());
    switch (state) {
    case ExportController::State::Idle:
        progressBar->hide();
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
        progressBar->show();
        progressBar->raise();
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
    if (auto *bar = qobject_cast<QProgressBar *>(progressBar.data()))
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
    m_lastExportedImage = result.image;
    const ImageWriteResult written = result.image.isNull()
                                         ? ImageWriteResult::failure(result.error)
                                         : result.written.value_or(ImageWriteResult::success());
    Q_EMIT exportCompleted(written.ok);
    if (sharing) {
        m_exportProgress->clear();
        if (!result.image.isNull())
            showSharingServicePickerWithImage(result.image);
        return;
    }
    if (!written.ok) {
        m_exportProgress->clear();
        // The user must know the photo was not saved; the file they expect is not there.
        // The rendering's own reason when it has one (too large for the memory free, not
        // enough memory part-way), else the writer's.
        const QString reason = result.image.isNull() ? result.error : written.errorString;
        const QString message =
            reason.isEmpty()
                ? localizedText("ERROR_PHOTO_UNREADABLE")
                : LocalizedFormat::format(localizedText("ERROR_EXPORT_FAILED"), {reason});
        showAlertWithTitle(localizedText("SAVE_IMAGE"), message);
        return;
    }
    // The writer may have added the extension the content calls for.
    const QString path = written.writtenPath.isEmpty() ? result.path : written.writtenPath;
    m_pathToExportImage = path;
    m_exportProgress->showSaved(
        LocalizedFormat::format(localizedText("EXPORT_SAVED_TO"), {QDir::toNativeSeparators(path)}),
        path, localizedText("SHOW_IN_FOLDER"));
    m_openWrittenFile.start();
}

void MainScreenVC::openOutputFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_pathToExportImage));
}

void MainScreenVC::showExportInFolder()
{
    const QString path = m_exportProgress->savedPath();
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

bool MainScreenVC::checkForFileAvailabilityAtFilePath(const QString &path)
{
    return FileChecks::checkForFileAvailabilityAtFilePath(path);
}

bool MainScreenVC::checkForLockedFile(const QString &path)
{
    return FileChecks::checkForLockedFile(path);
}

// --- sharing ---

void MainScreenVC::btnSocialShareImageTapped(QObject *)
{
    if (m_export->isBusy() || m_imageUrl.isEmpty())
        return;
    const bool available = checkForFileAvailabilityAtFilePath(m_imageUrl);
    const bool locked = checkForLockedFile(m_imageUrl);
    if (available && !locked) {
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationNames::notificationSaveChnagesUnsaved));
        if (!m_lastExportedImage.isNull()) {
            showSharingServicePickerWithImage(m_lastExportedImage);
        } else {
            m_isSocialShareTapped = true;
            saveOutPutImage(QString());
        }
        return;
    }
    showAlertWithTitle(
        localizedText("ERROR_CANT_SHARE_IMAGE"),
        QStringLiteral("\n %1").arg(
            localizedText(available ? "ERROR_ACCESS_DENIED_SOURCE" : "ERROR_PHOTO_NOT_AVAILABLE")));
}

void MainScreenVC::showSharingServicePickerWithImage(const QImage &image)
{
    qInfo("show SocialServiceProvider !!");
    // The desktop's one service for an image held in memory: the clipboard.
    auto *picker = new QMenu(btnExport);
    picker->setObjectName(QStringLiteral("sharingServicePicker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = picker->addAction(localizedText("SHARE"));
    QObject::connect(copy, &QAction::triggered, this, [image] {
        qInfo("Picked this service: %s", "clipboard");
        QGuiApplication::clipboard()->setImage(image);
    });
    copy->setEnabled(!image.isNull());
    picker->popup(btnExport->mapToGlobal(QPoint(0, btnExport->height())));
}
