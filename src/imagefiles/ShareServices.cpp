/*
 * Lists the ways to share an image, writes the file to be shared and starts the receiving
 * application. A caller picks an entry from available; the clipboard takes the image directly
 * through copyToClipboard, while the others need writeSharedFile first and then handOver with the
 * written path. handOver opens the file in the chosen application or has a mail program compose a
 * message, by command line or mailto URI.
 */
#include "imagefiles/ShareServices.h"

#include "imagefiles/ShareFolder.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

namespace {

// Mail programs that take attachments on their own command line, not from a mailto URI.
bool composesOnCommandLine(const DesktopApplication &mailer)
{
    // Compares the bare program name, so the folder it is installed in does not matter.
    const QString program = QFileInfo(mailer.executable()).fileName();
    return program == u"thunderbird" || program == u"icedove" || program == u"betterbird";
}

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A file URI with everything but the separators percent-encoded, so that no quote or comma
// of a file name reaches a command line.
QString fileUri(const QString &path)
{
    return QStringLiteral("file://") +
           QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/"));
}

bool composeOnCommandLine(const DesktopApplication &mailer, const QString &file, QString *error)
{
    // Commas separate the fields and quotes enclose the attachment, so both values are encoded:
    // "a,b.jpg" becomes the subject a%2Cb.jpg and cannot start a new field.
    const QString arguments = QStringLiteral("subject=%1,attachment='%2'")
                                  .arg(encoded(QFileInfo(file).fileName()), fileUri(file));
    // True means only that the process started, not that a message was composed or sent.
    if (QProcess::startDetached(mailer.executable(), {QStringLiteral("-compose"), arguments}))
        return true;
    if (error)
        *error = QStringLiteral("%1 did not start").arg(mailer.executable());
    return false;
}

} // namespace

QString ShareService::description() const
{
    switch (kind) {
    case Clipboard:
        return QStringLiteral("clipboard");
    case Email:
        return QStringLiteral("e-mail with %1").arg(application ? application->id() : QString());
    case OpenWith:
        return QStringLiteral("open with %1").arg(application ? application->id() : QString());
    }
    return {};
}

namespace ShareServices {

// An extension with no known format, or an empty one, falls back to JPEG.
ImageFileFormat fileFormatFor(const QString &sourceExtension)
{
    return ImageFileFormats::formatForExtension(sourceExtension).value_or(ImageFileFormat::JPEG);
}

QList<ShareService> available(ImageFileFormat format)
{
    QList<ShareService> services{{ShareService::Clipboard, std::nullopt}};
    if (std::optional<DesktopApplication> mailer =
            DesktopApplicationRegistry::defaultForUriScheme(QStringLiteral("mailto")))
        services.append({ShareService::Email, std::move(mailer)});
    // The desktop file name may be set with or without its suffix; "viewer" becomes
    // "viewer.desktop" so that it can match an entry's id.
    QStringList ownEntry;
    if (const QString own = QGuiApplication::desktopFileName(); !own.isEmpty())
        ownEntry << (own.endsWith(QLatin1String(".desktop")) ? own
                                                             : own + QStringLiteral(".desktop"));
    for (DesktopApplication &app :
         DesktopApplicationRegistry::forMimeType(ImageFileFormats::mimeType(format), ownEntry))
        services.append({ShareService::OpenWith, std::move(app)});
    return services;
}

void copyToClipboard(const QImage &image)
{
    QGuiApplication::clipboard()->setImage(image);
}

ImageWriteResult writeSharedFile(const QImage &rendered, const ImageExportContext &context,
                                 const QString &baseName)
{
    const QString folder = ShareFolder::newFolder();
    if (folder.isEmpty())
        return ImageWriteResult::failure(
            QStringLiteral("No private folder could be made in %1").arg(QDir::tempPath()));
    // A name of the program's making: no folder part of the photo's name can leave the folder.
    QString name = QFileInfo(baseName).fileName();
    // fileName() has already cut any folders, so "../../x" is now "x". What remains to catch is an
    // empty name, as after a trailing slash, and the two dot names, which stand for folders.
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("photo");
    const ImageFileFormat format = fileFormatFor(context.sourceFileExtension);
    const QString path = QDir(folder).filePath(name + QLatin1Char('.') +
                                               ImageFileFormats::preferredExtension(format));
    return ImageFileWriter::saveDenoisedImageInDirectoryPath(path, rendered, context);
}

bool handOver(const ShareService &service, const QString &file, QString *error)
{
    // Checked before the application is dereferenced below; a service without one cannot take a
    // file.
    if (service.kind == ShareService::Clipboard || !service.application) {
        if (error)
            *error = QStringLiteral("No application to hand the file to");
        return false;
    }
    // A folder of that name is refused as well, since isFile() is true for files only.
    if (!QFileInfo(file).isFile()) {
        if (error)
            *error = QStringLiteral("%1 does not exist").arg(file);
        return false;
    }
    const DesktopApplication &app = *service.application;
    if (service.kind == ShareService::OpenWith)
        return app.openFiles({file}, error);
    // These programs get the attachment as a compose argument; other mail handlers get a mailto
    // URI.
    if (composesOnCommandLine(app))
        return composeOnCommandLine(app, file, error);
    return app.openUris({mailtoUri(QFileInfo(file).fileName(), {file})}, error);
}

// Each attachment adds its own attach field with an absolute path. Slashes are encoded too, unlike
// in fileUri: "/tmp/a b.jpg" becomes %2Ftmp%2Fa%20b.jpg. An "&" in a name therefore cannot begin
// another field.
QString mailtoUri(const QString &subject, const QStringList &attachments)
{
    QString uri = QStringLiteral("mailto:?subject=") + encoded(subject);
    for (const QString &attachment : attachments)
        uri += QStringLiteral("&attach=") + encoded(QFileInfo(attachment).absoluteFilePath());
    return uri;
}

} // namespace ShareServices
