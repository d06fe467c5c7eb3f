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

// `arguments` without the program name; an unknown option is an error. With `strict` they are
// the arguments the toolkit left; without it, they are still to be given to the toolkit, whose
// own options (-platform, -display) are left to it, so that a bad option is refused before any
// display is needed.
Request parse(const QStringList &arguments, bool strict);

QString help();

} // namespace LaunchCommand
