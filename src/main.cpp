#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "app/SingleInstance.h"
#include "base/ResourcePaths.h"
#include "cli/LaunchCommand.h"
#include "cli/RenderCommand.h"
#include "effects/WorkingMemory.h"
#include "imagefiles/ImageLimits.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <cstdio>

// Standard error is the user's, on the command line as from the editor: diagnostic lines stay out
// of it unless asked.
static void quietDiagnostics(QtMsgType type, const QMessageLogContext &context,
                             const QString &message)
{
    static const bool verbose = qEnvironmentVariableIsSet("BRUSHVEIL_VERBOSE");
    if ((type == QtInfoMsg || type == QtDebugMsg) && !verbose)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

static void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("BrushVeil"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRUSHVEIL_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("BrushVeil"));
}

static QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints what a start that opens no editor has to say; returns its exit code.
static int answer(const LaunchCommand::Request &request)
{
    std::fputs(qPrintable(request.output), stdout);
    std::fputs(qPrintable(request.error), stderr);
    return request.exitCode;
}

int main(int argc, char **argv)
{
    WorkingMemory::keepFreedBuffers();
    setApplicationIdentity();
    // Rendering without a window: the export pipeline on the command line.
    if (argc > 1 && qstrcmp(argv[1], "render") == 0) {
        // Headless: no display is needed to render.
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(quietDiagnostics);
        ImageLimits::configure();
        qInfo("Resource folder: %s", qPrintable(ResourcePaths::resourceDir()));
        QStringList arguments = app.arguments();
        arguments.removeFirst();
        arguments.removeFirst();
        return runRenderCommand(arguments);
    }
    qInstallMessageHandler(quietDiagnostics);
    // Help, version and a bad option need no display.
    if (const LaunchCommand::Request early = LaunchCommand::parse(argumentsOf(argc, argv), false);
        !early.openEditor)
        return answer(early);

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The toolkit has taken its own options (-platform, -display) out of the arguments by now.
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const LaunchCommand::Request request = LaunchCommand::parse(arguments, true);
    if (!request.openEditor)
        return answer(request);
    QGuiApplication::setDesktopFileName(QLatin1String(SingleInstance::serviceName));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QLatin1String(SingleInstance::serviceName),
        QIcon(ResourcePaths::resourcePath(QStringLiteral("icons/brushveil.svg")))));

    SingleInstance instance(QDBusConnection::sessionBus());
    if (instance.start(request.photos) == SingleInstance::Role::HandedOver)
        return 0;

    ImageLimits::configure();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    instance.forwardTo(*delegate.myWindowController());

    // Photos named on the command line go through the same check and intake as a drop.
    if (const ShellScreen &screen = delegate.myWindowController()->screen(); screen.openPhoto) {
        for (const QString &photo : request.photos)
            screen.openPhoto(photo);
    }
    return app.exec();
}
