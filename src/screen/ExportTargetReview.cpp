/*
 * Decides what must happen before an accepted export path is rendered to: go ahead, ask first, or
 * refuse. The accepted path is first turned into an export target, and each later check and
 * message uses that target's path. Write checks come before collision checks, so a target that
 * cannot be written is refused without a question about replacing it. The verdict goes back to the
 * caller together with its finished texts.
 */
#include "screen/ExportTargetReview.h"

#include "imagefiles/FileChecks.h"
#include "l10n/LocalizedFormat.h"

#include <QDir>
#include <QFileInfo>

namespace ExportTargetReview {

namespace {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

// Canonical paths resolve symbolic links and dot segments, so two spellings of one file match. The
// canonical path of a missing file is empty, so an earlier export that has since been deleted does
// not match an existing file.
bool isSameFile(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() &&
           QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

} // namespace

Review review(const QString &acceptedPath, const QString &loadedPhoto, const QString &earlierExport,
              const TextForKey &text)
{
    Review result;
    result.target = ImageFileFormats::exportTarget(acceptedPath);
    const QString path = result.target.path;
    // Fills the shared result and returns a copy, so a refusal still carries the target set above.
    const auto refuse = [&](const char *key, const QString &argument) {
        result.verdict = Review::Refuse;
        result.title = text("SAVE_IMAGE");
        result.message = LocalizedFormat::format(text(key), {argument});
        return result;
    };
    switch (FileChecks::checkExportTarget(path)) {
    case FileChecks::TargetProblem::None:
        break;
    case FileChecks::TargetProblem::FolderMissing:
        return refuse("ERROR_FOLDER_MISSING", folderOf(path));
    case FileChecks::TargetProblem::FolderReadOnly:
        return refuse("ERROR_FOLDER_READ_ONLY", folderOf(path));
    case FileChecks::TargetProblem::FileReadOnly:
        return refuse("ERROR_TARGET_READ_ONLY", fileName(path));
    case FileChecks::TargetProblem::FileLocked:
        return refuse("ERROR_TARGET_LOCKED", fileName(path));
    }

    const FileChecks::Collision collision = FileChecks::collisionForTarget(path, loadedPhoto);
    if (collision.kind == FileChecks::Collision::None)
        return result;
    // Only an exact name match skips the question. With an earlier export a.jpg, the target a.jpg
    // goes ahead, while A.jpg colliding by letter case still asks, and so does replacing the
    // loaded photo.
    if (collision.kind == FileChecks::Collision::SameName && !collision.isLoadedPhoto &&
        isSameFile(collision.existingPath, earlierExport))
        return result;

    result.verdict = Review::Confirm;
    result.replacedFile = collision.existingPath;
    result.replacesLoadedPhoto = collision.isLoadedPhoto;
    const QString existing = fileName(collision.existingPath);
    const QString typed = fileName(path);
    const bool letterCase = collision.kind == FileChecks::Collision::LetterCase;
    // The loaded photo is tested first, so its stronger warning wins over the plain letter-case
    // one. Letter-case messages take the existing name, then the typed one.
    if (collision.isLoadedPhoto) {
        result.title = text("CONFIRM_REPLACE_ORIGINAL_TITLE");
        result.message =
            letterCase ? LocalizedFormat::format(text("CONFIRM_REPLACE_CASE_ORIGINAL_MSG"),
                                                 {existing, typed})
                       : LocalizedFormat::format(text("CONFIRM_REPLACE_ORIGINAL_MSG"), {existing});
    } else if (letterCase) {
        result.title = text("CONFIRM_REPLACE_CASE_TITLE");
        result.message =
            LocalizedFormat::format(text("CONFIRM_REPLACE_CASE_MSG"), {existing, typed});
    } else {
        result.title = text("CONFIRM_REPLACE_TITLE");
        result.message = LocalizedFormat::format(text("CONFIRM_REPLACE_MSG"), {existing});
    }
    return result;
}

} // namespace ExportTargetReview
