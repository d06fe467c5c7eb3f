// The peak memory of the editor's export of a 24 MP JPEG photo, above the editor's own resident
// set, against the peak of the command line rendering the same photo with the same mask in a
// process of its own, in the same run (target: the editor at most 1.2 times the command line).
// Both print their peak in MB and the ratio, and the time each took (the editor's from the
// export's start to its end, the command line's from its start to its exit). For two cores run the
// program under `taskset` with a pair of cores: the command line inherits the affinity. Needs an X
// server: run under xvfb-run.
#include "BenchEditor.h"
#include "PhotoLikeImage.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

struct Editor : BenchEditor
{
    QString maskPath;

    Editor() : BenchEditor(photoLikeImage({6000, 4000}), "photo.jpg", 60000, 92)
    {
        // A stroke across the middle; the mask the canvas holds then, saved as the editor's
        // Save Mask As does, is the command line's --mask.
        AKPaintView *canvas = screen->paintView();
        PreviewController *preview = screen->previewController();
        const int shown = preview->jobsShown();
        const QPoint from(canvas->width() / 5, canvas->height() / 3);
        const QPoint to(4 * canvas->width() / 5, 2 * canvas->height() / 3);
        BenchEditor::pressAndDrag(canvas, from, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        // The stroke's preview is done before the export starts, so that neither its time nor
        // its memory is counted as the export's.
        if (!QTest::qWaitFor([&] { return preview->jobsShown() > shown && !preview->isBusy(); },
                             60000))
            qWarning("the stroke's preview did not come");
        const QImage painted = canvas->snapshot();
        QImage flat(painted.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter(&flat).drawImage(0, 0, painted);
        maskPath = dir.filePath(QStringLiteral("mask.png"));
        flat.save(maskPath);
    }
    QString photoPath() const { return dir.filePath(QStringLiteral("photo.jpg")); }
};

// A field of /proc/self/status in MB.
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The peak resident set of `program` run to its end, in MB; negative when it failed. Measured by
// /usr/bin/time, a small process: a child spawned from this one would count this one's resident
// set as its own peak.
double childPeakMegabytes(const QString &program, const QStringList &arguments,
                          const QString &report)
{
    QList<QByteArray> bytes{"/usr/bin/time",      "-f", "%M", "-o", report.toLocal8Bit(),
                            program.toLocal8Bit()};
    for (const QString &argument : arguments)
        bytes << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toDouble() / 1024.0; // kilobytes
}

void BM_ExportPeak_EditorVsCommandLine(benchmark::State &state)
{
    Editor &editor = sharedEditor<Editor>();
    const QString output = editor.dir.filePath(QStringLiteral("editor.jpg"));
    const QString cliOutput = editor.dir.filePath(QStringLiteral("cli.jpg"));
    const QString renderer =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../brushveil");
    double editorPeak = 0;
    double cliPeak = 0;
    double editorMs = 0;
    double cliMs = 0;
    for (auto _ : state) {
        QFile::remove(output);
        const double resident = statusMegabytes("VmRSS");
        // The high-water mark starts again from the resident set.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            state.SkipWithError("the peak cannot be reset (/proc/self/clear_refs)");
            return;
        }
        clear.close();
        QSignalSpy done(editor.screen, &MainScreenVC::exportCompleted);
        QElapsedTimer timer;
        timer.start();
        editor.screen->exportFlow()->render(output);
        if (!done.wait(120000) || !done.first().first().toBool()) {
            state.SkipWithError("the editor's export failed");
            return;
        }
        editorMs = double(timer.nsecsElapsed()) / 1e6;
        editorPeak = statusMegabytes("VmHWM") - resident;

        QFile::remove(cliOutput);
        timer.start();
        cliPeak = childPeakMegabytes(renderer,
                                     {QStringLiteral("render"), editor.photoPath(), cliOutput,
                                      QStringLiteral("--mask"), editor.maskPath},
                                     editor.dir.filePath(QStringLiteral("peak.txt")));
        if (cliPeak < 0) {
            state.SkipWithError("the command line failed");
            return;
        }
        cliMs = double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["editor_peak_MB"] = editorPeak;
    state.counters["cli_peak_MB"] = cliPeak;
    state.counters["ratio"] = editorPeak / cliPeak;
    state.counters["editor_ms"] = editorMs;
    state.counters["cli_ms"] = cliMs;
    state.counters["editor_resident_MB"] = statusMegabytes("VmRSS");
}
BENCHMARK(BM_ExportPeak_EditorVsCommandLine)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runScreenBenchmarks<Editor>(argc, argv);
}
