#pragma once

// The editor as the screen benchmarks run it: a window whose preview area is exactly
// 1400 x 900 points, with a generated photo of `photoSize` taken in and its first preview shown.
// Needs an X server.
#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

struct BenchEditor
{
    AppDelegate app;
    QTemporaryDir dir;
    MainScreenVC *screen = nullptr;

    BenchEditor(QSize photoSize, const char *fileName, int intakeTimeoutMs)
    {
        app.setTerminateHandler([] {});
        app.applicationDidFinishLaunching();
        MainWinController *controller = app.myWindowController();
        screen = controller->mainScreenViewController();
        // The settings column, margins and bars around the preview area.
        controller->windowMain()->setMinimumSize(0, 0);
        controller->windowMain()->resize(1400 + 40 + MainScreenVC::kSettingsWidth,
                                         900 + 40 + 60 + 34);
        if (!QTest::qWaitForWindowExposed(controller->windowMain()))
            qWarning("the editor window was not shown");
        QImage photo(photoSize, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb((x * 3) % 256, (y * 5) % 256, ((x + y) * 7) % 256);
        }
        const QString path = dir.filePath(QLatin1String(fileName));
        photo.save(path);
        screen->photoDraggedWithPath(path);
        PreviewController *preview = screen->previewController();
        if (!QTest::qWaitFor([&] { return preview->jobsShown() >= 1 && !preview->isBusy(); },
                             intakeTimeoutMs))
            qWarning("the intake's preview did not come");
    }
};
