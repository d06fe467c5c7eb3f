/*
 * Creates one temporary folder on first use and hands out numbered subfolders of it. The mutex
 * guards the folder, the counter and the exit registration together, so calls from several threads
 * get different subfolders.
 */
#include "imagefiles/ShareFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <memory>

namespace ShareFolder {

namespace {

QMutex folderMutex;
std::unique_ptr<QTemporaryDir> folder; // removed by its destructor
int nextNumber = 1;
bool cleanupRegistered = false;

void removeAtExit()
{
    removeAll();
}

} // namespace

QString newFolder()
{
    QMutexLocker lock(&folderMutex);
    if (!folder) {
        // QTemporaryDir makes the folder with owner-only permissions.
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                    QStringLiteral("/brushveil-share-XXXXXX"));
        if (!made->isValid())
            return {};
        folder = std::move(made);
        if (!cleanupRegistered && QCoreApplication::instance()) {
            // Runs when the application object goes; the static's destructor covers the rest.
            qAddPostRoutine(removeAtExit);
            cleanupRegistered = true;
        }
    }
    QDir root(folder->path());
    // Tries the next number while the name is taken; a failed mkdir with no such entry is a real
    // error and ends the loop.
    for (;;) {
        const QString name = QString::number(nextNumber++);
        if (root.mkdir(name))
            return root.filePath(name);
        if (!root.exists(name))
            return {};
    }
}

QString root()
{
    QMutexLocker lock(&folderMutex);
    return folder ? folder->path() : QString();
}

// The counter runs on, so a folder made afterwards continues the numbering. Paths handed out
// earlier no longer exist.
void removeAll()
{
    QMutexLocker lock(&folderMutex);
    folder.reset();
}

} // namespace ShareFolder
