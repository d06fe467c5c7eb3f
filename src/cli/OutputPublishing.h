#pragma once

#include <QString>
#include <memory>

// Batch outputs are written complete under a hidden name beside their place, then moved there in
// one step. Without replacing, the move refuses an output that is already there, so jobs that
// race for one name (in one run or in parallel runs) never replace each other's file.
namespace OutputPublishing {

enum class Outcome
{
    Published,
    TargetExists, // kept; `temporary` is removed
    Failed,       // `temporary` is removed
};

// A new empty file beside `target` to write into first, named after `run` (FolderClaim::run)
// when given; empty, with the reason, on failure.
QString temporaryBeside(const QString &target, QString *error, const QString &run = {});

Outcome publish(const QString &temporary, const QString &target, bool replace, QString *error);

// A run's hold on its output folder: a lock on a file of its own there, kept while it works.
// Its temporaries carry its name, so a later run tells those of a run that ended without
// removing them (killed) from those of runs still at work, on this machine or another.
class FolderClaim
{
public:
    // Nothing when no file can be made in `folder`, with the reason.
    static std::unique_ptr<FolderClaim> take(const QString &folder, QString *error);
    ~FolderClaim(); // the lock file goes
    FolderClaim(const FolderClaim &) = delete;
    FolderClaim &operator=(const FolderClaim &) = delete;

    const QString &run() const { return m_run; }
    const QString &lockPath() const { return m_lockPath; }

    // Removes the temporaries of runs that hold their claim no more; how many there were.
    int removeAbandoned() const;

private:
    FolderClaim(QString folder, QString run, QString lockPath, int descriptor);

    QString m_folder;
    QString m_run;
    QString m_lockPath;
    int m_descriptor = -1;
};

} // namespace OutputPublishing
