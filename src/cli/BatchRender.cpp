#include "cli/BatchRender.h"

#include "cli/InterruptCleanup.h"
#include "cli/OutputPublishing.h"
#include "cli/PhotoRender.h"
#include "cli/RenderCommand.h"
#include "detect/FaceDetector.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace BatchRender {

namespace {

// Working memory of one photo in flight, per pixel: the decoded photo, the scaled mask, the
// blurred layer, the blend, the turned copy for writing and the encoded file (about 17 bytes
// measured on 24 MP JPEGs), with some room.
constexpr qint64 bytesPerPixelInFlight = 20;

struct Entry
{
    QString input;
    QString output;
    QString maskPath;
    QString maskOutput; // --write-mask: where its final mask goes
    QString problem;    // set when the photo cannot be rendered; reported without a job
    bool keep = false;
};

struct Finished
{
    const Entry *entry;
    PhotoRender::Result result;
    bool kept = false; // another job or run wrote the output first
    double seconds = 0;
    qint64 cost = 0;
};

QString absoluteClean(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Masks of --mask-dir by the name of the photo they belong to (the file name without its last
// extension), readable image files only.
class MaskIndex
{
public:
    explicit MaskIndex(const QString &dir)
    {
        if (dir.isEmpty())
            return;
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo &file : files) {
            if (formats.contains(file.suffix().toLower().toLatin1()))
                m_byName[file.completeBaseName()] << file.filePath();
        }
    }

    // The mask of `photo`; empty, with the reason in `problem`, when there is none or more
    // than one.
    QString maskFor(const QString &photo, const QString &dir, QString *problem) const
    {
        const QString name = QFileInfo(photo).completeBaseName();
        const QString self = absoluteClean(photo);
        QStringList candidates;
        for (const QString &path : m_byName.value(name)) {
            if (absoluteClean(path) != self)
                candidates << path;
        }
        if (candidates.size() == 1)
            return candidates.first();
        *problem = candidates.isEmpty()
                       ? QStringLiteral("no mask %1.* in %2").arg(name, dir)
                       : QStringLiteral("several masks for %1 in %2: %3")
                             .arg(name, dir, candidates.join(QStringLiteral(", ")));
        return {};
    }

private:
    QHash<QString, QStringList> m_byName;
};

ImageFileFormat formatOf(const QString &input, const RenderOptions &options)
{
    if (options.format)
        return *options.format;
    return ImageFileFormats::formatForPath(input).value_or(ImageFileFormat::JPEG);
}

// Where each photo goes, and which photos cannot go anywhere: an output that another photo of
// the batch writes too, or that is another photo of the batch.
std::vector<Entry> plan(const RenderOptions &options, const MaskIndex &masks)
{
    std::vector<Entry> entries;
    entries.reserve(options.inputs.size());
    QHash<QString, QString> inputs; // absolute path -> as given
    for (const QString &input : options.inputs)
        inputs.insert(absoluteClean(input), input);
    QHash<QString, QString> claimed;      // absolute output -> the input writing it
    QHash<QString, QString> claimedMasks; // absolute written mask -> the input writing it
    for (const QString &input : options.inputs) {
        Entry entry;
        entry.input = input;
        entry.output = QDir(options.outputDir).filePath(outputName(input, options));
        const QString output = absoluteClean(entry.output);
        const QString self = absoluteClean(input);
        if (const auto first = claimed.constFind(output); first != claimed.constEnd()) {
            entry.problem = QStringLiteral("its output %1 is the output of %2 as well")
                                .arg(entry.output, first.value());
        } else if (output != self && inputs.contains(output)) {
            entry.problem =
                QStringLiteral("its output %1 is another photo of this batch").arg(entry.output);
        } else if (!options.writeMaskDir.isEmpty() &&
                   claimedMasks.contains(
                       absoluteClean(PhotoRender::maskFileFor(input, options.writeMaskDir)))) {
            const QString maskOutput = PhotoRender::maskFileFor(input, options.writeMaskDir);
            entry.problem = QStringLiteral("its mask %1 is the mask of %2 as well")
                                .arg(maskOutput, claimedMasks.value(absoluteClean(maskOutput)));
        } else {
            claimed.insert(output, input);
            if (!options.writeMaskDir.isEmpty()) {
                entry.maskOutput = PhotoRender::maskFileFor(input, options.writeMaskDir);
                claimedMasks.insert(absoluteClean(entry.maskOutput), input);
            }
            const QFileInfo existing(entry.output);
            entry.keep = !options.overwrite && (existing.exists() || existing.isSymLink());
            if (!entry.keep && !options.maskDir.isEmpty())
                entry.maskPath = masks.maskFor(input, options.maskDir, &entry.problem);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

Finished renderEntry(const Entry &entry, const QImage &sharedMask,
                     const std::shared_ptr<const FaceDetector> &faces,
                     const std::shared_ptr<const CoreFilterObject> &settings,
                     const RenderOptions &options, InterruptCleanup &cleanup,
                     const std::shared_ptr<const ImageSource> &source)
{
    QElapsedTimer clock;
    clock.start();
    Finished finished{&entry, {}, false, 0, 0};
    QString error;
    const QString temporary =
        cleanup.created([&] { return OutputPublishing::temporaryBeside(entry.output, &error); });
    if (temporary.isEmpty()) {
        finished.result.code = RenderExit::WriteFailed;
        finished.result.message = error;
        return finished;
    }
    PhotoRender::Job job;
    job.input = entry.input;
    job.output = temporary;
    job.mask = sharedMask;
    job.maskPath = entry.maskPath;
    job.format = formatOf(entry.input, options);
    job.quality = options.quality;
    job.privacy = options.privacy;
    job.settings = settings;
    job.source = source; // the reading the check made: the photo is opened once
    job.faces = faces;
    job.faceGrowth = options.detectScale;
    job.maskOutput = entry.maskOutput;
    job.replaceMask = options.overwrite;
    finished.result = PhotoRender::run(job);
    if (finished.result.code != RenderExit::Success) {
        QFile::remove(temporary);
    } else {
        switch (OutputPublishing::publish(temporary, entry.output, options.overwrite, &error)) {
        case OutputPublishing::Outcome::Published:
            break;
        case OutputPublishing::Outcome::TargetExists:
            finished.kept = true;
            break;
        case OutputPublishing::Outcome::Failed:
            finished.result.code = RenderExit::WriteFailed;
            finished.result.message = error;
            break;
        }
    }
    cleanup.forget(temporary);
    finished.seconds = double(clock.elapsed()) / 1000.0;
    return finished;
}

// Prints the line of each finished photo and keeps the counts.
class Report
{
public:
    Report(QTextStream &err, qsizetype total) : m_err(err), m_total(total) {}

    void written(const Entry &entry, const PhotoRender::Result &result, double seconds)
    {
        ++m_written;
        const QSize size = result.size;
        QString text = QStringLiteral("written %1 (%2 MP, %3 s)")
                           .arg(entry.output,
                                QString::number(double(size.width()) * size.height() / 1e6, 'f', 1),
                                QString::number(seconds, 'f', 1));
        if (result.facesFound)
            text += QStringLiteral(", ") + PhotoRender::facesFoundText(*result.facesFound);
        if (result.maskWriting == PhotoRender::MaskWriting::Written)
            text += QStringLiteral(", mask %1").arg(entry.maskOutput);
        else if (result.maskWriting == PhotoRender::MaskWriting::Kept)
            text += QStringLiteral(", mask %1 kept, which exists already").arg(entry.maskOutput);
        line(entry, text);
    }
    void kept(const Entry &entry)
    {
        ++m_kept;
        line(entry, QStringLiteral("kept %1, which exists already (--overwrite replaces it)")
                        .arg(entry.output));
    }
    void failed(const Entry &entry, const QString &why)
    {
        ++m_failed;
        line(entry, QStringLiteral("FAILED: %1").arg(why));
    }
    void warned(const QStringList &warnings)
    {
        for (const QString &warning : warnings)
            m_err << "    metadata: " << warning << "\n";
        m_err.flush();
    }
    void summary(double seconds, int jobs)
    {
        m_err << "brushveil render: " << m_total << (m_total == 1 ? " photo: " : " photos: ")
              << m_written << " written, " << m_kept << " kept, " << m_failed << " failed in "
              << QString::number(seconds, 'f', 1) << " s (" << jobs << " at once)\n";
        m_err.flush();
    }
    int failures() const { return m_failed; }

private:
    void line(const Entry &entry, const QString &text)
    {
        ++m_done;
        m_err << "[" << m_done << "/" << m_total << "] " << entry.input << ": " << text << "\n";
        m_err.flush();
    }

    QTextStream &m_err;
    qsizetype m_total;
    qsizetype m_done = 0;
    int m_written = 0, m_kept = 0, m_failed = 0;
};

} // namespace

int automaticJobs()
{
    // Reading and writing a photo take one core each and most of a photo's time; the blur
    // between them shares every core with the other photos' blurs. A photo for every second
    // core keeps them busy (measured: more gain nothing and cost memory); the memory budget
    // may hold fewer in work.
    return std::max(2, QThread::idealThreadCount() / 2 + 1);
}

QString outputName(const QString &input, const RenderOptions &options)
{
    const QFileInfo info(input);
    QString extension = options.formatExtension;
    if (!options.format)
        extension = ImageFileFormats::formatForPath(input) ? info.suffix() : QStringLiteral("jpg");
    return info.completeBaseName() + options.suffix + QLatin1Char('.') + extension;
}

int run(const RenderOptions &options, QTextStream &err)
{
    QElapsedTimer clock;
    clock.start();
    const auto fail = [&err](int code, const QString &message) {
        err << "brushveil render: " << message << "\n";
        err.flush();
        return code;
    };
    if (!QDir().mkpath(options.outputDir) || !QFileInfo(options.outputDir).isDir())
        return fail(RenderExit::WriteFailed,
                    QStringLiteral("cannot make the output folder %1").arg(options.outputDir));
    QImage sharedMask;
    if (!options.mask.isEmpty()) {
        QString error;
        sharedMask = PhotoRender::readMask(options.mask, &error);
        if (sharedMask.isNull())
            return fail(RenderExit::MaskUnreadable,
                        QStringLiteral("cannot read the mask %1: %2").arg(options.mask, error));
    }
    if (!options.maskDir.isEmpty() && !QFileInfo(options.maskDir).isDir())
        return fail(RenderExit::MaskUnreadable,
                    QStringLiteral("the mask folder %1 is not a folder").arg(options.maskDir));

    std::shared_ptr<const FaceDetector> faces;
    if (options.detectFaces) {
        QString error;
        // Photos of a batch are mostly of one size: their searches reuse the cascades' scratch.
        faces = FaceDetector::loadConfigured(&error, FaceDetector::Cascades::KeptForTheNext);
        if (!faces)
            return fail(RenderExit::RenderFailed,
                        QStringLiteral("cannot look for faces: ") + error);
    }
    if (!options.writeMaskDir.isEmpty() &&
        (!QDir().mkpath(options.writeMaskDir) || !QFileInfo(options.writeMaskDir).isDir()))
        return fail(RenderExit::WriteFailed,
                    QStringLiteral("cannot make the mask folder %1").arg(options.writeMaskDir));

    const std::shared_ptr<const CoreFilterObject> settings = options.settings();
    // Before the first thread of the batch, which inherits the blocked signals.
    InterruptCleanup cleanup;
    const std::vector<Entry> entries = plan(options, MaskIndex(options.maskDir));
    const int jobs = options.jobs > 0 ? options.jobs : automaticJobs();
    const qint64 budget = ImageLimits::maximumImageBytes();

    Report report(err, qsizetype(entries.size()));
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Finished> finished;
    int inFlight = 0;
    qint64 reserved = 0;

    QThreadPool pool;
    pool.setMaxThreadCount(jobs);
    const auto take = [&](const Finished &done) {
        if (done.result.code != RenderExit::Success)
            report.failed(*done.entry, done.result.message);
        else if (done.kept)
            report.kept(*done.entry);
        else
            report.written(*done.entry, done.result, done.seconds);
        report.warned(done.result.metadataWarnings);
    };
    // Waits until `ready` holds, printing the lines of photos that finish meanwhile.
    const auto waitUntil = [&](const auto &ready) {
        std::unique_lock lock(mutex);
        while (true) {
            while (!finished.empty()) {
                const Finished done = finished.front();
                finished.pop_front();
                --inFlight;
                reserved -= done.cost;
                lock.unlock();
                take(done);
                lock.lock();
            }
            if (ready())
                return;
            changed.wait(lock);
        }
    };

    for (const Entry &entry : entries) {
        if (!entry.problem.isEmpty()) {
            report.failed(entry, entry.problem);
            continue;
        }
        if (entry.keep) {
            report.kept(entry);
            continue;
        }
        const PhotoRender::Result header = PhotoRender::check(entry.input);
        if (header.code != RenderExit::Success) {
            report.failed(entry, header.message);
            continue;
        }
        qint64 cost = qint64(header.size.width()) * header.size.height() * bytesPerPixelInFlight;
        if (faces)
            cost += FaceDetector::peakBytes(header.source->uprightSize(),
                                            FaceDetector::Cascades::KeptForTheNext);
        // A photo larger than the whole budget still runs, alone.
        waitUntil([&] { return inFlight < jobs && (inFlight == 0 || reserved + cost <= budget); });
        {
            std::lock_guard lock(mutex);
            ++inFlight;
            reserved += cost;
        }
        pool.start([&, entryPointer = &entry, cost, source = header.source] {
            Finished done =
                renderEntry(*entryPointer, sharedMask, faces, settings, options, cleanup, source);
            done.cost = cost;
            std::lock_guard lock(mutex);
            finished.push_back(std::move(done));
            changed.notify_all();
        });
    }
    waitUntil([&] { return inFlight == 0; });
    pool.waitForDone();

    report.summary(double(clock.elapsed()) / 1000.0, jobs);
    return report.failures() > 0 ? RenderExit::SomeFailed : RenderExit::Success;
}

} // namespace BatchRender
