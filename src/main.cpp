#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "cli/RenderCommand.h"
#include "imagefiles/ImageLimits.h"
#include "screen/MainScreenVC.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

// On the command line standard error is the user's: diagnostic lines stay out of it unless asked.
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

int main(int argc, char **argv)
{
    // Rendering without a window: the export pipeline on the command line.
    if (argc > 1 && qstrcmp(argv[1], "render") == 0) {
        // Headless: no display is needed to render.
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(quietDiagnostics);
        setApplicationIdentity();
        ImageLimits::configure();
        QStringList arguments = app.arguments();
        arguments.removeFirst();
        arguments.removeFirst();
        return runRenderCommand(arguments);
    }

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    setApplicationIdentity();
    ImageLimits::configure();

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    // A photo named on the command line goes through the same check and intake as a drop.
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1) {
        const QString path = QFileInfo(arguments.at(1)).absoluteFilePath();
        if (MainScreenVC *screen = delegate.myWindowController()->mainScreenViewController())
            screen->photoDraggedWithPath(path);
    }
    return app.exec();
}
