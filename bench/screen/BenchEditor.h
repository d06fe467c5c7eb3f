#pragma once

// The editor as the screen benchmarks run it: a window whose preview area is exactly
// 1400 x 900 points, with a generated photo of `photoSize` taken in and its first preview shown.
// Needs an X server.
#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"

#include <QApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

struct BenchEditor
{
    AppDelegate app;
    QTemporaryDir dir;
    MainScreenVC *screen = nullptr;

    BenchEditor(QSize photoSize, const char *fileName, int intakeTimeoutMs)
        : BenchEditor(pattern(photoSize), fileName, intakeTimeoutMs)
    {
    }

    // `photo` saved as `fileName` (its extension gives the format, `quality` the encoder's
    // choice) and taken in.
    BenchEditor(const QImage &photo, const char *fileName, int intakeTimeoutMs, int quality = -1)
    {
        app.setTerminateHandler([] {});
        app.applicationDidFinishLaunching();
        MainWinController *controller = app.myWindowController();
        screen = qobject_cast<MainScreenVC *>(controller->screenObject());
        // The settings column, margins and bars around the preview area.
        controller->windowMain()->setMinimumSize(0, 0);
        controller->windowMain()->resize(1400 + 40 + MainScreenVC::kSettingsWidth,
                                         900 + 40 + 60 + 34);
        if (!QTest::qWaitForWindowExposed(controller->windowMain()))
            qWarning("the editor window was not shown");
        const QString path = dir.filePath(QLatin1String(fileName));
        photo.save(path, nullptr, quality);
        screen->photoDraggedWithPath(path);
        PreviewController *preview = screen->previewController();
        if (!QTest::qWaitFor([&] { return preview->jobsShown() >= 1 && !preview->isBusy(); },
                             intakeTimeoutMs))
            qWarning("the intake's preview did not come");
    }

    static QImage pattern(QSize size)
    {
        QImage photo(size, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb((x * 3) % 256, (y * 5) % 256, ((x + y) * 7) % 256);
        }
        return photo;
    }

    // A stroke held down from `from` to `to` in ten moves; the caller releases it.
    static void pressAndDrag(QWidget *canvas, QPoint from, QPoint to)
    {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(canvas, from + (to - from) * i / 10);
    }
};

// The one editor of a benchmark program, made when first asked for.
template <class Editor> std::unique_ptr<Editor> &sharedEditorSlot()
{
    static std::unique_ptr<Editor> editor;
    return editor;
}

template <class Editor> Editor &sharedEditor()
{
    std::unique_ptr<Editor> &editor = sharedEditorSlot<Editor>();
    if (!editor)
        editor = std::make_unique<Editor>();
    return *editor;
}

// A benchmark program's main: the application as the editor runs, the benchmarks, then the
// editor goes before the application does.
template <class Editor> int runScreenBenchmarks(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qtApp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("BrushVeil"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedEditorSlot<Editor>().reset();
    return 0;
}
