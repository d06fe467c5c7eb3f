// Export: the save panel with its format and quality options, the full-resolution rendering in
// the background, the writing with the source's metadata, and sharing of the same rendering.
#include "app/AppDelegate.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "controls/FlatSlider.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/PhotoFile.h"
#include "l10n/LocalizedFormat.h"
#include "screen/MainScreenVC.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
    auto *button = qobject_cast<QAbstractButton *>(sender);
    if (m_isRunningAlgorithm) {
        if (button)
            button->setChecked(false);
        return;
    }
    AppDelegate *app = AppDelegate::shared();
    const std::shared_ptr<PhotoFile> source = app ? app->selectedImageFile() : nullptr;
    if (!source)
        return;
    const ExportFormats formats = exportFormatsForSourceExtension(source->fileExtension());
    m_arrformatsSupportedByIM = formats.extensions;

    auto *panel = new QFileDialog(m_view->window(), localizedText("SAVE_IMAGE"));
    panel->setObjectName(QStringLiteral("savePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setDirectory(QFileInfo(m_imageUrl).absolutePath());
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

    QPointer<QAbstractButton> senderGuard(button);
    QObject::connect(panel, &QFileDialog::finished, this, [this, panel, senderGuard](int result) {
        if (senderGuard)
            senderGuard->setChecked(false);
        if (result != QDialog::Accepted || panel->selectedFiles().isEmpty())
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
    AppDelegate *app = AppDelegate::shared();
    const std::shared_ptr<PhotoFile> source = app ? app->selectedImageFile() : nullptr;
    std::shared_ptr<const CoreFilterObject> record =
        createPresetObjectFromSettingWithTitle(QString());
    m_isRunningAlgorithm = true;

    ExportPipeline::Request request;
    request.imageUrl = m_imageUrl;
    request.maskImage = maskImage();
    request.settings = record;
    request.outputPath = m_isSocialShareTapped ? QString() : path;
    if (source)
        request.writing = ExportPipeline::writingContext(*source, m_arrformatsSupportedByIM,
                                                         m_fileTypeToExportImage, m_exportQuality);
    QPointer<MainScreenVC> self(this);
    QThreadPool::globalInstance()->start([self, request] {
        const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
        ImageWriteResult written = outcome.written.value_or(ImageWriteResult::success());
        if (outcome.image.isNull())
            written = ImageWriteResult::failure(outcome.error);
        QMetaObject::invokeMethod(
            qApp,
            [self, image = outcome.image, written] {
                if (self)
                    self->exportFinished(image, written);
            },
            Qt::QueuedConnection);
    });
}

void MainScreenVC::exportFinished(const QImage &result, const ImageWriteResult &written)
{
    m_isRunningAlgorithm = false;
    if (auto *bar = qobject_cast<QProgressBar *>(progressBar.data()))
        bar->setValue(0);
    m_lastExportedImage = result;
    Q_EMIT exportCompleted(written.ok);
    if (m_isSocialShareTapped) {
        m_isSocialShareTapped = false;
        if (!result.isNull())
            showSharingServicePickerWithImage(result);
        return;
    }
    if (!written.ok) {
        // The user must know the photo was not saved; the file they expect is not there.
        const QString message = result.isNull()
                                    ? localizedText("ERROR_PHOTO_UNREADABLE")
                                    : LocalizedFormat::format(localizedText("ERROR_EXPORT_FAILED"),
                                                              {written.errorString});
        showAlertWithTitle(localizedText("SAVE_IMAGE"), message);
        return;
    }
    QTimer::singleShot(200, this, [this] { openOutputFolder(); });
}

void MainScreenVC::openOutputFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_pathToExportImage));
}

bool MainScreenVC::checkForFileAvailabilityAtFilePath(const QString &path)
{
    return QFileInfo::exists(path);
}

bool MainScreenVC::checkForLockedFile(const QString &path)
{
    // The file system's immutable flag; a file whose flags cannot be read counts as not locked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    if (locked)
        qInfo("File is locked");
    return locked;
}

// --- sharing ---

void MainScreenVC::btnSocialShareImageTapped(QObject *)
{
    if (m_isRunningAlgorithm)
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
