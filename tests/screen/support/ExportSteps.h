#pragma once

// The desktop and the steps that the export, share and rate tests share.

#include "EditorFixture.h"
#include "PrivateDesktop.h"
#include "ScreenParts.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewController.h"
#include "screen/SavePanel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <cmath>

namespace ExportSteps {

inline PrivateDesktop &desktop()
{
    static PrivateDesktop instance;
    return instance;
}

// The painter's icon is a file, which the test writes once the application exists; the
// viewer's is a theme name.
inline QString painterIconFile()
{
    return desktop().root() + QStringLiteral("/painter.png");
}

// PNG opens in the painter by default, then in the viewer; JPEG's default is this program's
// own entry, which must never be used; nothing opens BMP; folders open in the file manager;
// mail goes to the mailer.
inline bool setUpDesktop()
{
    using App = PrivateDesktop::Application;
    const QString image = QStringLiteral("image/png");
    const QString jpeg = QStringLiteral("image/jpeg");
    return desktop().setUp(
        {App{"painter.desktop", "Test Painter", "painter", "%U", {image}, painterIconFile()},
         App{"viewer.desktop",
             "Test Viewer",
             "viewer",
             "%f",
             {image, jpeg, QStringLiteral("image/tiff")},
             "test-viewer"},
         App{"org.brushveil.BrushVeil.desktop", "BrushVeil", "us", "%F", {image, jpeg}, {}},
         App{"files.desktop", "Test Files", "files", "%U", {"inode/directory"}, {}},
         App{"mailer.desktop", "Test Mailer", "mailer", "%u", {"x-scheme-handler/mailto"}, {}}},
        {{image, "painter.desktop"},
         {jpeg, "org.brushveil.BrushVeil.desktop"},
         {"inode/directory", "files.desktop"},
         {"x-scheme-handler/mailto", "mailer.desktop"}});
}

inline QFileDialog *visibleSavePanel(QWidget *window)
{
    QFileDialog *panel = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                panel = window->findChild<QFileDialog *>("savePanel");
                return panel && panel->isVisible();
            },
            10000))
        return nullptr;
    return panel;
}

// A click on the Export button; the panel that opens.
inline QFileDialog *openSavePanel(EditorFixture &f)
{
    QTest::mouseClick(part<IMGButton>(f.screen(), "btnExport"), Qt::LeftButton);
    return visibleSavePanel(f.window());
}

// Chooses the format and the file in the panel and accepts it.
inline void acceptSavePanel(MainScreenVC *screen, QFileDialog *panel, const QString &target,
                            const char *format)
{
    auto *popup = panel->findChild<QComboBox *>("btnPopupFileFormat");
    popup->setCurrentIndex(screen->exportFlow()->formats().indexOf(format));
    // Typed into the name field, as a user does; a selection the panel applies once its folder
    // has loaded would not replace the name.
    panel->findChild<QLineEdit *>("fileNameEdit")->setText(target);
    static_cast<QDialog *>(panel)->accept();
}

// Exports through the panel; whether the completion reported a written file.
inline bool exportThroughPanel(EditorFixture &f, const QString &target, const char *format)
{
    QFileDialog *panel = openSavePanel(f);
    if (!panel)
        return false;
    QSignalSpy done(f.screen(), &MainScreenVC::exportCompleted);
    acceptSavePanel(f.screen(), panel, target, format);
    return done.wait(60000) && done.first().first().toBool();
}

// A photo of smooth colour waves and some detail, bright enough that a darkening or a fill shows.
inline QString wavePhoto(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width(), v = double(y) / size.height();
            // Ripples a few fitted pixels long, which the blur smooths away.
            const double ripple = 25 * std::sin(x * 0.35) * std::cos(y * 0.3);
            line[x] = qRgb(int(145 + 80 * std::sin(u * 19 + v * 3) + ripple),
                           int(145 + 80 * std::sin(v * 23 - u * 5) - ripple),
                           int(145 + 80 * std::cos((u + v) * 13) + ripple));
        }
    }
    image.save(path, "PNG");
    return path;
}

// A stroke across the canvas, then its preview.
inline bool stroke(EditorFixture &f, QPoint from, QPoint to)
{
    const quint64 before = f.screen()->previewController()->newestRequest();
    AKPaintView *canvas = f.screen()->paintView();
    QTest::mouseMove(canvas, from);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(canvas, from + (to - from) * i / 12);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    return f.waitForPreviewAfter(before);
}

// The first bytes of a file, which name its format.
inline QByteArray magicOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
}

} // namespace ExportSteps
