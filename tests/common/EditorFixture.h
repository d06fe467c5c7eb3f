#pragma once

// A running editor for window tests: the application delegate has launched, the main window is
// shown, termination is recorded instead of ending the test process.

#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"
#include "screen/RememberedSettings.h"

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// Fine detail everywhere (a two-pixel checker), so that any blur shows.
inline QString writeDetailedPhoto(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, ((x / 2 + y / 2) % 2) ? qRgb(240, 240, 240) : qRgb(20, 30, 40));
    image.save(path, "PNG");
    return path;
}

struct EditorFixture
{
    std::unique_ptr<AppDelegate> app;
    int terminations = 0;
    // Each editor of a test process starts as a first run: what an earlier one remembered (the
    // window, the panel, the language) is forgotten, unless a test asks to keep it.
    bool keepRemembered = false;

    // `prepare` sees the delegate before it launches (links opener, folders to search).
    void launch(const std::function<void(AppDelegate &)> &prepare = {})
    {
        terminations = 0;
        if (!keepRemembered)
            RememberedSettings::forget();
        app = std::make_unique<AppDelegate>();
        app->setTerminateHandler([this] { ++terminations; });
        if (prepare)
            prepare(*app);
        int resizeEnds = 0;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(NotificationNames::notificationWindowEndResizing), &context,
            [&](const QVariantMap &) { ++resizeEnds; });
        app->applicationDidFinishLaunching();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // Placing the window is a resize; its end comes a moment later and lays the screen out
        // again, which a test should not take for an effect of its own.
        if (!QTest::qWaitFor([&] { return resizeEnds > 0; }, 3000))
            qInfo("the window's placement ended no resize");
    }
    void shutDown() { app.reset(); }
    // Launched with a finely detailed photo of 1400 x 900 written at `path` and taken in, its
    // first preview shown.
    void launchWithDetailedPhoto(const QString &path)
    {
        launch();
        screen()->photoDraggedWithPath(writeDetailedPhoto(path, {1400, 900}));
        QVERIFY(!screen()->resizedInputImage().isNull());
        waitForIntakeRepaint();
    }

    // An intake repaints the kept strokes at once and asks for a preview; this waits until a
    // preview is shown and none computes any more.
    void waitForIntakeRepaint()
    {
        PreviewController *preview = screen()->previewController();
        QTRY_VERIFY_WITH_TIMEOUT(preview->jobsShown() >= 1 && !preview->isBusy(), 15000);
    }
    // A preview asked for after request number `before` is shown (the requests made earlier
    // may answer first, and do not count).
    bool waitForPreviewAfter(quint64 before, int timeoutMs = 15000)
    {
        PreviewController *preview = screen()->previewController();
        return QTest::qWaitFor([&] { return preview->shownRequest() > before; }, timeoutMs);
    }
    // No preview job runs or waits.
    void waitForPreviewIdle(int timeoutMs = 15000)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!screen()->previewController()->isBusy(), timeoutMs);
    }

    MainWinController *controller() const { return app->myWindowController(); }
    QMainWindow *window() const { return controller()->windowMain(); }
    MainScreenVC *screen() const
    {
        return qobject_cast<MainScreenVC *>(controller()->screenObject());
    }

    // Where a key typed now goes: the window's focused control; a panel that closed may leave
    // the window without focus on a server without a window manager, so the screen takes it.
    QWidget *focusTarget() const
    {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != window()) {
            screen()->view()->setFocus();
            target = screen()->view();
        }
        return target;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(focusTarget(), k, modifiers);
    }
    // A stroke on the canvas with the pointer, in ten moves.
    void stroke(QPoint from, QPoint to) const
    {
        QWidget *canvas = screen()->paintView();
        QTest::mouseMove(canvas, from);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(canvas, from + (to - from) * i / 10);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }
};

// Test photos are written by the tests themselves.
inline QString writeTestPhoto(const QString &path, QSize size, const char *format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256);
    }
    image.save(path, format, 95);
    return path;
}

inline void prepareTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    // Preferences of this process only: test runs of other checkouts on the machine count
    // launches and clear preferences at the same time.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setApplicationName(QStringLiteral("BrushVeil"));
    QCoreApplication::setOrganizationName(QStringLiteral("BrushVeilTests"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.0.0"));
}
