/*
 * Turns the arguments of an editor start into a Request for the caller to act on: a text with an
 * exit code, or photo paths to open. Help, version, bad options and photos are tried in that
 * order, and the first that applies decides. Nothing is printed and no window is opened here.
 */
#include "cli/LaunchCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace LaunchCommand {

QString help()
{
    return QStringLiteral(
        "Usage: brushveil [PHOTO...]\n"
        "       brushveil render INPUT OUTPUT [options]\n"
        "       brushveil render --output-dir DIR [options] PHOTO...\n"
        "\n"
        "Opens the editor, with PHOTO when one is given (several are taken in turn, as a drop\n"
        "of several files is). When BrushVeil runs already, its window comes forward with the\n"
        "photo instead of a second window.\n"
        "\n"
        "'brushveil render' renders without a window; 'brushveil render --help' lists its\n"
        "options.\n"
        "\n"
        "Options:\n"
        "  -h, --help  show this text\n"
        "  --version   show the version\n");
}

Request parse(const QStringList &arguments, bool strict)
{
    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    parser.addOptions({helpOption, version});
    // The parser takes the first entry for the program name and skips it, so one is put in front;
    // without it the first photo would be lost.
    const bool parsed = parser.parse(QStringList{QStringLiteral("brushveil")} + arguments);

    Request request;
    // Tested before `parsed`: help is given even when another option is unknown, and the exit code
    // stays 0.
    if (parser.isSet(helpOption)) {
        request.openEditor = false;
        request.output = help();
        return request;
    }
    if (parser.isSet(version)) {
        request.openEditor = false;
        request.output = QCoreApplication::applicationName() + QLatin1Char(' ') +
                         QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return request;
    }
    if (!parsed && strict) {
        request.openEditor = false;
        request.exitCode = 2;
        request.error =
            QStringLiteral("brushveil: %1\nTry 'brushveil --help'.\n").arg(parser.errorText());
        return request;
    }
    for (const QString &argument : parser.positionalArguments()) {
        // File managers pass paths (%F); a file URL is taken too.
        const QUrl url(argument);
        const QString path = url.isLocalFile() && argument.startsWith(QLatin1String("file:"))
                                 ? url.toLocalFile()
                                 : argument;
        request.photos << QFileInfo(path).absoluteFilePath();
    }
    return request;
}

} // namespace LaunchCommand
