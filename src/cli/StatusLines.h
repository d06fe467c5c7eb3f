#pragma once

#include <QFile>
#include <QString>
#include <memory>

// --status: one JSON object a line per photo as it ends, flushed at once, so a scheduler can
// follow a task and merge the lines of several. A run writes its file anew.
class StatusLines
{
public:
    enum class Status
    {
        Written,
        Kept,
        Failed,
    };

    struct Line
    {
        QString input;
        QString output;
        Status status = Status::Failed;
        QString reason; // why it failed or was kept
        qint64 milliseconds = 0;
        qint64 bytes = -1; // the output's size; -1: there is none
        int faces = -1;    // faces found when detection is on; -1: not looked for
    };

    // Nothing when `path` ("-": standard output) cannot be written, with the reason.
    static std::unique_ptr<StatusLines> open(const QString &path, QString *error);

    // False once a line could not be written (the disk is full), with the reason.
    bool write(const Line &line);
    QString errorString() const { return m_file.errorString(); }

    static QByteArray encode(const Line &line);

private:
    StatusLines() = default;
    QFile m_file;
};
