/*
 * Turns the arguments of an editor start into a Request and leaves printing, exiting and opening
 * windows to the caller. Unless the arguments are strict, the toolkit's options are first filtered
 * out against a table, then QCommandLineParser judges what is left. Help, version and a parse
 * error each end the work early with openEditor cleared; otherwise the positional arguments become
 * the photo paths. No state is kept between calls.
 */
#include "cli/LaunchCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <iterator>

namespace LaunchCommand {

namespace {

// The options the toolkit takes out of the arguments itself (the GUI application's, the widget
// application's and the X11 platform's, with one dash or two), and whether the next argument is
// their value.
struct ToolkitOption
{
    // Without dashes, as it is compared after they are cut off.
    const char *name;
    bool takesValue;
};
// A wrong takesValue changes the photos: false for an option with a value leaves that value behind
// as a photo, true for one without swallows the argument after it.
constexpr ToolkitOption toolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"geometry", true},
    {"title", true},           {"icon", true},
    {"display", true},         {"name", true},
    {"visual", true},          {"session", true},
    {"style", true},           {"stylesheet", true},
    {"reverse", false},        {"nograb", false},
    {"dograb", false},         {"sync", false},
    {"widgetcount", false},    {"qmljsdebugger", false},
    {"testability", false},
};

// The arguments as they are once the toolkit has taken its own; from "--" on nothing is an
// option.
QStringList withoutToolkitOptions(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            // "--" itself is kept too, so that the parser also takes what follows as photos, even
            // "-style".
            kept << arguments.mid(i);
            break;
        }
        if (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            // "-style=fusion" and "--style=fusion" both become "style=fusion", with the name
            // "style".
            const QString option = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
            const QString name = option.section(QLatin1Char('='), 0, 0);
            const auto *known =
                std::find_if(std::begin(toolkitOptions), std::end(toolkitOptions),
                             [&](const ToolkitOption &o) { return name == QLatin1String(o.name); });
            if (known != std::end(toolkitOptions)) {
                // "-style fusion" drops two arguments, "-style=fusion" one. As the last argument,
                // "-style" just ends the loop.
                if (known->takesValue && !option.contains(QLatin1Char('=')))
                    ++i;
                continue;
            }
        }
        kept << argument;
    }
    return kept;
}

} // namespace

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
    // The parser skips the first entry as the program name; without it the first photo would be
    // lost.
    const bool parsed = parser.parse(QStringList{QStringLiteral("brushveil")} +
                                     (strict ? arguments : withoutToolkitOptions(arguments)));

    Request request;
    // Asked before `parsed` is looked at: "--help --bogus" shows the help and keeps exit code 0.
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
    if (!parsed) {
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
        // Relative paths are resolved here, against this process's working directory; a window
        // already running may have another. Whether the file exists is not checked.
        request.photos << QFileInfo(path).absoluteFilePath();
    }
    return request;
}

} // namespace LaunchCommand
