/*
 * Takes a photo from a path into the document, whether picked in the open panel or passed to
 * takeIn. Both ways meet in take, which first lets the screen ask its question; only then is the
 * file read, inside one layout pass. Refusals and partial or damaged readings are told by an
 * alert. The screen is reached through the callbacks in m_s, which report in order: photo
 * accepted, shown, and taken in.
 */
#include "screen/PhotoIntake.h"

#include "document/EditorDocument.h"
#include "imagefiles/ReadableFormats.h"
#include "screen/ExportController.h"
#include "screen/PhotoProblemTexts.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <unistd.h>

// The formats the photo reader decodes (ImageSource); other files are refused anyway.
static QStringList imageNameFilters()
{
    return {QStringLiteral("Images (%1)").arg(ReadableFormats::namePatterns())};
}

// Of the callbacks only openFolder is tested before it is called, so the others must be set.
PhotoIntake::PhotoIntake(Screen screen, QObject *parent) : QObject(parent), m_s(std::move(screen))
{
}

// Returns at once; the choice arrives through the finished signal, and the dialog deletes itself
// when closed.
void PhotoIntake::openPanel(QAbstractButton *sender)
{
    auto *dialog = new QFileDialog(m_s.window());
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(imageNameFilters());
    dialog->setWindowModality(Qt::WindowModal);
    if (const QString folder = m_s.openFolder ? m_s.openFolder() : QString(); !folder.isEmpty())
        dialog->setDirectory(folder);
    // The button may be destroyed while the panel is open.
    QPointer<QAbstractButton> senderGuard(sender);
    QObject::connect(dialog, &QFileDialog::finished, this, [this, dialog, senderGuard](int result) {
        // Done before the result is looked at, so a cancelled panel releases the button too.
        if (senderGuard)
            senderGuard->setChecked(false);
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            return;
        dialog->hide();
        // Nothing of the closed panel stays on screen while the photo is read.
        repaintWindow();
        panelAccepted(files.first());
    });
    dialog->open();
}

// The trash test comes before the screen's question, so the user is not asked about a file that is
// refused anyway.
void PhotoIntake::panelAccepted(const QString &chosenPath)
{
    if (isPathInTrash(chosenPath)) {
        m_s.alert(m_s.text("ERROR_CANT_PROCESS"), {})->setObjectName(QStringLiteral("trashAlert"));
        return;
    }
    take(chosenPath, true);
}

void PhotoIntake::takeIn(const QString &path)
{
    take(path, false);
}

void PhotoIntake::take(const QString &path, bool fromOpenPanel)
{
    // The answer may come after this call has returned, so the path is copied and the object is
    // checked again.
    QPointer<PhotoIntake> self(this);
    m_s.askBeforeOpening([self, path, fromOpenPanel] {
        if (self)
            self->takeAsked(path, fromOpenPanel);
    });
}

void PhotoIntake::takeAsked(const QString &path, bool fromOpenPanel)
{
    // Tested after the question, since an export may have begun while it was open.
    if (m_s.exporter->isBusy())
        return;
    bool taken = false;
    // The lambda writes to a local by reference and the result is read right after, so inOneLayout
    // has to run it before returning.
    m_s.inOneLayout([&] {
        if (readIntoDocument(path)) {
            m_s.photoShown();
            taken = true;
        }
    });
    if (taken)
        m_s.photoTakenIn(path);
    if (fromOpenPanel)
        repaintWindow();
}

bool PhotoIntake::isPathInTrash(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    // The closing slash keeps a neighbour such as "Trash-old" from matching.
    const QString homeTrash =
        QDir::cleanPath(dataHome + QStringLiteral("/Trash")) + QLatin1Char('/');
    if (absolute.startsWith(homeTrash))
        return true;
    // Trash folders at the top of other volumes: .Trash-UID, or .Trash/UID.
    const QString uid = QString::number(getuid());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Stops before the last part, so a file that merely bears such a name does not count. For user
    // 1000, /media/usb/.Trash-1000/files/a.jpg matches at i = 2.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == QStringLiteral(".Trash-") + uid)
            return true;
        // Something must follow the user's number, so the path lies inside that user's folder and
        // is not the folder itself.
        if (parts[i] == QStringLiteral(".Trash") && i + 2 < parts.size() && parts[i + 1] == uid)
            return true;
    }
    return false;
}

// Returns false before the document is touched, so after a refusal the earlier photo stays.
bool PhotoIntake::readIntoDocument(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const auto &text = m_s.text;
    // Gives back false so that a refusal can be told and returned in one statement.
    const auto refuse = [&](const ImageProblem &problem) {
        // Whatever the reason, the user hears it: nothing opens silently or half-way.
        const PhotoProblemTexts::Alert alert = PhotoProblemTexts::forProblem(problem, name, text);
        showAlert(alert.title, alert.message);
        return false;
    };
    const EditorDocument::Reading reading = EditorDocument::read(path);
    if (reading.image.isNull())
        return refuse(reading.problem);
    // An image that was read only in part is still opened, with a notice. A shortfall goes before
    // damage, so at most one of the two alerts appears.
    if (const auto partly = PhotoProblemTexts::forShortfall(reading.shortfall, name, text))
        showAlert(partly->title, partly->message);
    else if (const auto damaged = PhotoProblemTexts::forDamage(reading.damage, name, text))
        showAlert(damaged->title, damaged->message);
    // The document is filled before the callback, which can therefore already read the new photo
    // from it.
    m_s.document->setPhoto(path, reading.image, reading.file);
    m_s.photoAccepted(reading.file);
    return true;
}

void PhotoIntake::showAlert(const QString &title, const QString &message)
{
    m_s.alert(title, message);
}

void PhotoIntake::repaintWindow()
{
    // repaint draws immediately; update would wait for the event loop, which the reading of the
    // photo holds up.
    if (QWidget *window = m_s.window())
        window->repaint();
}
