#pragma once

#include "cli/RenderCommand.h"

#include <QImage>
#include <QImageReader>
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

// A written file as a viewer shows it: its orientation applied.
inline QImage readShown(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}
