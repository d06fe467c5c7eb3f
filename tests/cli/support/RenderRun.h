#pragma once

#include "cli/RenderCommand.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTextStream>

// `brushveil render` in this process: its exit code and what it printed.
struct RenderRun
{
    int code = -1;
    QString out;
    QString err;
};

inline RenderRun render(const QStringList &arguments)
{
    RenderRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = runRenderCommand(arguments, out, err);
    return run;
}

// The program itself (`program render ARGUMENTS`), fed `input` on standard input; code -1 when
// it did not end within `seconds` (it is killed then) or ended by a signal.
inline RenderRun renderProcess(const QString &program, const QStringList &arguments,
                               const QByteArray &input = {}, int seconds = 60)
{
    RenderRun run;
    QProcess process;
    process.start(program, QStringList{QStringLiteral("render")} + arguments);
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.code = process.exitCode();
    }
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Starts the program (`program ARGUMENTS`) and waits until its standard error has printed
// `text`; false when it does not within 30 s. What it printed so far goes to `printed`.
inline bool startUntilPrinted(QProcess &process, const QString &program,
                              const QStringList &arguments, const QString &text, QString *printed)
{
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    QSignalSpy output(&process, &QProcess::readyReadStandardError);
    while (!printed->contains(text)) {
        if (!output.wait(30000))
            return false;
        *printed += QString::fromLocal8Bit(process.readAllStandardError());
    }
    return true;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A written file as a viewer shows it: its orientation applied.
inline QImage readShown(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}
