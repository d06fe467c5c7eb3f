// Sharing: the checks of the loaded photo, the rendering (or the last one again), the share menu
// at the Export button, and the hand-over to the picked service.
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/ShareServices.h"
#include "l10n/LocalizedFormat.h"
#include "screen/ExportProgressView.h"
#include "screen/MainScreenVC.h"
#include "screen/ShareMenu.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QThreadPool>

namespace {
// The "copied" confirmation stays this long.
constexpr int kCopiedMessageMs = 4000;
} // namespace

// Rejects the colour dialogs that are open anywhere in this window, so none stays up while sharing
// goes on; hidden ones are left alone.
void MainScreenVC::closeColorPanel()
{
    if (!m_view)
        return;
    // The search starts at the window, not at the view, because a dialog parented to the window
    // itself would not be found below the view.
    for (QColorDialog *dialog : m_view->window()->findChildren<QColorDialog *>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
}

// Sharing needs a finished rendering. If the document still keeps one, the service menu opens at
// once; otherwise the share flag is set and a new rendering is started with an empty path.
void MainScreenVC::btnSocialShareImageTapped(QObject *)
{
    closeColorPanel();
    // A tap during an export or a hand-over, or without a photo, ends here without an alert.
    if (m_export->isBusy() || m_state->isBusy() || m_document->photoPath().isEmpty())
        return;
    const bool available = checkForFileAvailabilityAtFilePath(m_document->photoPath());
    // The lock is tested only on a file that is there. A missing photo gives available = false and
    // the "not available" text; a locked one gives available = true and the "access denied" text.
    const bool locked = available && checkForLockedFile(m_document->photoPath());
    if (!available || locked) {
        showAlertWithTitle(
            localizedText("ERROR_CANT_SHARE_IMAGE"),
            QStringLiteral("\n %1").arg(localizedText(available ? "ERROR_ACCESS_DENIED_SOURCE"
                                                                : "ERROR_PHOTO_NOT_AVAILABLE")));
        return;
    }
    // Posted after the checks but before the two ways part, so observers hear it for a reused
    // rendering as well.
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationNames::notificationSaveChnagesUnsaved));
    // The rendering of an export (or an earlier share) stands while no new preview started.
    if (!m_document->lastExport().isNull()) {
        showSharingServicePickerWithImage(m_document->lastExport());
        return;
    }
    m_isSocialShareTapped = true;
    saveOutPutImage(QString());
}

// Offers the services that fit the photo's file format; without a photo file the format is worked
// out from an empty extension. The menu is a child of the Export button, so it cannot outlive it.
void MainScreenVC::showSharingServicePickerWithImage(const QImage &image)
{
    qInfo("show SocialServiceProvider !!");
    if (!m_ui.btnExport)
        return;
    const QList<ShareService> services = ShareServices::available(ShareServices::fileFormatFor(
        m_document->photoFile() ? m_document->photoFile()->fileExtension() : QString()));
    auto *menu = new ShareMenu(
        services, [this](const char *key) { return localizedText(key); }, !image.isNull(),
        m_ui.btnExport);
    // The image is captured by value: the parameter is a reference that ends with this call, while
    // the pick comes later. QImage shares its pixels, so the copy is cheap.
    QObject::connect(menu, &ShareMenu::picked, this, [this, menu, image](const ShareService &s) {
        sharingServicePicker(menu, s, image);
    });
    menu->popupBelow(m_ui.btnExport);
}

void MainScreenVC::sharingServicePicker(QObject *, const ShareService &service, const QImage &image)
{
    qInfo("Picked this service: %s", qPrintable(service.description()));
    // The clipboard needs no file, so this way ends at once and leaves the busy state alone; the
    // other services report through the same signal later.
    if (service.kind == ShareService::Clipboard) {
        ShareServices::copyToClipboard(image);
        m_exportProgress->showMessage(localizedText("SHARE_COPIED"), kCopiedMessageMs);
        Q_EMIT shareHandedOver(true);
        return;
    }
    handOverInBackground(service, image);
}

void MainScreenVC::handOverInBackground(const ShareService &service, const QImage &image)
{
    // The file is written in a private folder off the main thread (a large TIFF takes seconds);
    // meanwhile no other rendering or hand-over starts.
    const QString name = service.application ? service.application->name() : QString();
    // Set before the job is queued, so that a second tap on share is already turned away.
    m_state->setBusy(true);
    m_exportProgress->showMessage(
        LocalizedFormat::format(localizedText("SHARE_PREPARING"), {name}));
    ImageExportContext context;
    if (m_document->photoFile())
        context = ExportPipeline::writingContext(
            *m_document->photoFile(),
            exportFormatsForSourceExtension(m_document->photoFile()->fileExtension()).extensions,
            QString(), m_document->exportChoice().quality);
    // These two come after the assignment above, which replaces the whole context and would wipe
    // them.
    context.privacy = m_document->exportChoice().privacy;
    context.keepPeople = m_document->exportChoice().keepPeople;
    // Only the last suffix is dropped: "trip.day1.tif" gives "trip.day1".
    const QString baseName = QFileInfo(m_document->photoPath()).completeBaseName();
    QPointer<MainScreenVC> self(this);
    // The job works on captured copies alone; the document and the widgets belong to the main
    // thread. The screen may close meanwhile, hence the guarded pointer.
    QThreadPool::globalInstance()->start([self, service, image, context, baseName, name] {
        const ImageWriteResult written = ShareServices::writeSharedFile(image, context, baseName);
        // Posted to the application object, which brings the result back to the main thread even
        // if the screen is gone.
        QMetaObject::invokeMethod(
            qApp,
            [self, service, written, name] {
                if (!self)
                    return;
                // Falls back to the export's own state instead of plain false, so a running export
                // still counts as busy.
                self->m_state->setBusy(self->m_export->isBusy());
                // Starts with the writing error. The hand-over runs only after a successful write
                // and can then put its own reason here.
                QString error = written.errorString;
                const bool ok =
                    written.ok && ShareServices::handOver(service, written.writtenPath, &error);
                self->m_exportProgress->clear();
                if (!ok)
                    self->showAlertWithTitle(
                        self->localizedText("ERROR_CANT_SHARE_IMAGE"),
                        LocalizedFormat::format(self->localizedText("ERROR_SHARE_FAILED"),
                                                {name, error}));
                Q_EMIT self->shareHandedOver(ok);
            },
            Qt::QueuedConnection);
    });
}
