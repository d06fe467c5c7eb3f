#include "cli/RenderCommand.h"

#include "cli/BatchRender.h"
#include "cli/LocalizedReasons.h"
#include "cli/PhotoRender.h"
#include "cli/RenderOptions.h"
#include "detect/FaceDetector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTextStream>
#include <QThreadPool>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>

namespace {

// Photos above this many pixels report their progress.
constexpr qint64 progressPixels = 20'000'000;

// Without a default case, a compiler that checks enum switches can point out a Stage added later;
// until it has a text here, it would print as an empty one.
QString stageText(ExportPipeline::Stage stage)
{
    switch (stage) {
    case ExportPipeline::Stage::Reading:
        return QStringLiteral("reading");
    case ExportPipeline::Stage::Blurring:
        return QStringLiteral("blurring");
    case ExportPipeline::Stage::Blending:
        return QStringLiteral("blending");
    case ExportPipeline::Stage::Writing:
        return QStringLiteral("writing");
    }
    return {};
}

int renderOne(const RenderOptions &options, QTextStream &err)
{
    const auto fail = [&err](int code, const QString &message) {
        err << "brushveil render: " << message << "\n";
        err.flush();
        return code;
    };
    const QString &input = options.inputs.first();
    const std::optional<ImageFileFormat> format = ImageFileFormats::formatForPath(options.output);
    if (!format)
        return fail(RenderExit::Usage,
                    QStringLiteral("unknown output format \"%1\" (use .jpg, .jpeg, .tif, .tiff, "
                                   ".bmp, .gif or .png)")
                        .arg(QFileInfo(options.output).suffix()));
    const PhotoRender::Result header = PhotoRender::check(input);
    if (header.code != RenderExit::Success)
        return fail(header.code, LocalizedReasons::shown(header.code, header.message));

    PhotoRender::Job job;
    job.input = input;
    job.output = options.output;
    job.maskPath = options.mask;
    job.format = *format;
    job.quality = options.quality;
    job.privacy = options.privacy;
    job.keepPeople = options.keepPeople;
    job.settings = options.settings();
    job.source = header.source;
    if (options.detectFaces) {
        QString error;
        job.faces = FaceDetector::loadConfigured(&error);
        if (!job.faces)
            return fail(RenderExit::RenderFailed,
                        QStringLiteral("cannot look for faces: ") + error);
        job.faceGrowth = options.detectScale;
    }
    if (!options.writeMaskDir.isEmpty()) {
        if (!QDir().mkpath(options.writeMaskDir) || !QFileInfo(options.writeMaskDir).isDir())
            return fail(RenderExit::WriteFailed,
                        QStringLiteral("cannot make the mask folder %1").arg(options.writeMaskDir));
        job.maskOutput = PhotoRender::maskFileFor(input, options.writeMaskDir);
        job.replaceMask = options.overwrite;
    }

    const qint64 pixels = qint64(header.size.width()) * header.size.height();
    ExportPipeline::Progress progress;
    if (pixels > progressPixels) {
        const QString name = QFileInfo(input).fileName();
        const double megapixels = double(pixels) / 1e6;
        progress = [&err, name, megapixels](ExportPipeline::Stage stage) {
            err << "brushveil render: " << name << " (" << QString::number(megapixels, 'f', 1)
                << " MP): " << stageText(stage) << "\n";
            err.flush();
        };
    }
    const PhotoRender::Result result = PhotoRender::run(job, progress);
    if (result.facesFound)
        err << "brushveil render: " << QFileInfo(input).fileName() << ": "
            << PhotoRender::facesFoundText(*result.facesFound) << "\n";
    if (result.maskWriting == PhotoRender::MaskWriting::Kept)
        err << "brushveil render: kept the mask " << job.maskOutput
            << ", which exists already (--overwrite replaces it)\n";
    for (const QString &warning : result.damageWarnings + result.metadataWarnings)
        err << "brushveil render: warning: " << warning << "\n";
    if (result.code != RenderExit::Success)
        return fail(result.code, LocalizedReasons::shown(result.code, result.message));
    if (pixels > progressPixels)
        err << "brushveil render: wrote " << options.output << "\n";
    err.flush();
    return RenderExit::Success;
}

// Qt's image conversions and smooth scaling share their rows out to the global thread pool and
// wait for them; a pool thread the system then fails to make (memory limits) leaves that wait,
// and the pool's own at exit, for ever. So the pool's threads are made once, before any photo
// takes memory, and kept. False when they cannot be made even then.
bool prepareImageThreads()
{
    // Under a limit on the address space (ulimit -v, prlimit --as), the C library's reserve of
    // 64 MB for each thread's allocations would take most of it before any photo is read.
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 2);
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    // Rows of pixels need little stack; the default 8 MB each would count against a memory
    // limit many times over.
    if (pool->stackSize() == 0)
        pool->setStackSize(1024 * 1024);
    const int count = pool->maxThreadCount();
    struct Gate
    {
        QSemaphore started, open;
    };
    const auto gate = std::make_shared<Gate>();
    // Made with the interruptions blocked, as a batch's threads are, so that they reach the
    // thread of the batch's clean-up (InterruptCleanup) and no pool thread ends the process.
    sigset_t interruptions, previous;
    sigemptyset(&interruptions);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interruptions, signal);
    pthread_sigmask(SIG_BLOCK, &interruptions, &previous);
    // Each holds its thread until all have one, so that every task gets a thread of its own.
    for (int i = 0; i < count; ++i) {
        pool->start([gate] {
            gate->started.release();
            gate->open.acquire();
        });
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    const bool all = gate->started.tryAcquire(count, 5000);
    gate->open.release(count);
    return all;
}

} // namespace

QString exitCodesHelp()
{
    QString help;
    for (const RenderExit::Row &row : RenderExit::table) {
        const QString names = QStringLiteral("  %1").arg(row.code).leftJustified(6);
        help += names + RenderOptionsParser::wrappedText(QLatin1String(row.meaning), 6, 80) +
                QLatin1Char('\n');
    }
    return help;
}

QString renderCommandHelp()
{
    return QStringLiteral(
               "Usage: brushveil render INPUT OUTPUT [options]\n"
               "       brushveil render --output-dir DIR [options] PHOTO...\n"
               "\n"
               "Renders photos at full resolution the way the editor exports them: the mask's\n"
               "painted parts blurred, the rest unchanged. Each photo's orientation is applied\n"
               "while rendering and restored in the output, and its metadata (EXIF, IPTC, XMP,\n"
               "ICC profile) is kept where the output format can carry it (JPEG, TIFF, PNG).\n"
               "\n"
               "The single form writes OUTPUT; its extension picks the format: .jpg/.jpeg,\n"
               ".tif/.tiff, .bmp, .gif or .png. An existing OUTPUT is replaced only once the new\n"
               "one is complete. Photos above 20 megapixels report each stage on standard error.\n"
               "\n"
               "The batch form writes each PHOTO into DIR as NAME-blurred.EXT (--suffix, "
               "--format)\n"
               "and renders several photos at once with bounded memory. Each photo prints a line\n"
               "on standard error, then a summary follows. A photo that fails is reported and the\n"
               "others are written. An output that exists is kept unless --overwrite, and no two\n"
               "photos write the same file, so runs over parts of a collection (GNU parallel,\n"
               "xargs -P, job arrays) can share one output folder.\n"
               "\n"
               "Options:\n") +
           RenderOptionsParser::optionsHelp() + QStringLiteral("\nExit codes:\n") + exitCodesHelp();
}

int runRenderCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto parsed = RenderOptionsParser::parse(arguments);
    if (const auto *failure = std::get_if<QString>(&parsed)) {
        err << "brushveil render: " << *failure << "\n"
            << "Try 'brushveil render --help'.\n";
        err.flush();
        return RenderExit::Usage;
    }
    const RenderOptions &options = std::get<RenderOptions>(parsed);
    if (options.help) {
        out << renderCommandHelp();
        out.flush();
        return RenderExit::Success;
    }
    if (options.version) {
        out << QCoreApplication::applicationName() << " " << QCoreApplication::applicationVersion()
            << "\n";
        out.flush();
        return RenderExit::Success;
    }
    // The words of a memory shortage are read while memory is there.
    LocalizedReasons::notEnoughMemory();
    if (!prepareImageThreads()) {
        err << "brushveil render: " << LocalizedReasons::notEnoughMemory()
            << " (the renderer's threads could not be started)\n";
        err.flush();
        // The pool would wait at exit for the threads that never started.
        std::fflush(nullptr);
        std::_Exit(RenderExit::OutOfMemory);
    }
    return options.isBatch() ? BatchRender::run(options, err) : renderOne(options, err);
}

// Binds the process's own streams; the overload above does the work on whatever streams it is
// given.
int runRenderCommand(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runRenderCommand(arguments, out, err);
}
