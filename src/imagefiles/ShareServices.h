#pragma once

#include "imagefiles/DesktopApplications.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/ImageWriteResult.h"

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

// One way of handing a rendered photo to the desktop.
struct ShareService
{
    enum Kind
    {
        Clipboard, // the image itself, in memory
        Email,     // a new message of the desktop's mail handler, the photo attached
        OpenWith,  // another installed application that opens images
    };
    Kind kind = Clipboard;
    std::optional<DesktopApplication> application; // the mail handler or the application

    // For the log: "clipboard", "e-mail with <id>", "open with <id>".
    QString description() const;
};

// The desktop's sharing services for images (there is no system share picker here): the
// clipboard, e-mail through the mail handler, and the applications the MIME associations name.
// Files are handed over from the private share folder (ShareFolder).
namespace ShareServices {

// The format a shared file is written in: the source photo's, else JPEG.
ImageFileFormat fileFormatFor(const QString &sourceExtension);

// What this desktop offers for an image of `format`, in menu order: the clipboard, e-mail when
// a mail handler is set, then the applications that open such files (the default one first;
// this program's own entry left out).
QList<ShareService> available(ImageFileFormat format);

// The image on the clipboard, held in memory. Main thread.
void copyToClipboard(const QImage &image);

// The rendering written as `baseName` plus the format's extension into a new private folder,
// in fileFormatFor(context.sourceFileExtension), with the source's metadata as the privacy
// choice leaves it. Any thread. The result's writtenPath names the file.
ImageWriteResult writeSharedFile(const QImage &rendered, const ImageExportContext &context,
                                 const QString &baseName);

// Hands an existing file to an e-mail or open-with service (not the clipboard). False with
// *error when the application could not be started.
bool handOver(const ShareService &service, const QString &file, QString *error = nullptr);

// "mailto:?subject=...&attach=..." with every value percent-encoded.
QString mailtoUri(const QString &subject, const QStringList &attachments);

} // namespace ShareServices
