#pragma once

#include <QString>
#include <QStringList>

// `brushveil [options] [PHOTO...]`: what a start of the editor asks for. Help and version are
// answered before any window or display is needed.
namespace LaunchCommand {

struct Request
{
    bool openEditor = true;
    int exitCode = 0;   // when not opening the editor
    QString output;     // for standard output (help, version)
    QString error;      // for standard error (bad arguments)
    QStringList photos; // absolute paths, to open in turn as a drop of several files is
};

// `arguments` without the program name. With `strict`, an unknown option is an error; without
// it, unknown options are left for the toolkit's own (-platform, -display) to take.
Request parse(const QStringList &arguments, bool strict);

QString help();

} // namespace LaunchCommand
