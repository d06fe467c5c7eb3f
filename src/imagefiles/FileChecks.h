#pragma once

#include <QString>
#include <QVariantMap>

// The checks an export and a share make on files and folders, before anything is rendered.
namespace FileChecks {

// A file (or folder) exists at the path.
bool checkForFileAvailabilityAtFilePath(const QString &path);
// The file carries the file system's immutable flag; logs "File is locked". A file whose flags
// cannot be read counts as not locked.
bool checkForLockedFile(const QString &path);
// The path may not be written by this user: missing, read-only, on a read-only mount, locked.
bool checkForReadOnlyFilePath(const QString &path);
// The folder may not receive new files (writing and searching it are both needed).
bool checkForReadOnlyParentFolderPath(const QString &path);
// checkForReadOnlyParentFolderPath on the dictionary's "FolderPath" entry.
bool checkForReadOnlyParentFolder(const QVariantMap &folder);

// Why an export to `path` would fail before anything is written.
enum class TargetProblem
{
    None,
    FolderMissing,
    FolderReadOnly,
    FileReadOnly, // an existing file the user protected, which the export would replace
    FileLocked,
};
TargetProblem checkExportTarget(const QString &path);

// An existing file that writing `target` would replace or be mistaken for, other than an
// ordinary file of the same name.
struct Collision
{
    enum Kind
    {
        None,
        SameName,   // an existing file of exactly this name
        LetterCase, // an existing file whose name differs only by letter case (on a memory
                    // card's file system the two are one file)
    };
    Kind kind = None;
    QString existingPath;       // the file named to the user
    bool isLoadedPhoto = false; // that file is the photo being edited
};
// loadedPhoto may be empty. A target that is the loaded photo itself (by path or because the
// file system finds the same file under that name) is reported as such.
Collision collisionForTarget(const QString &target, const QString &loadedPhoto);

} // namespace FileChecks
