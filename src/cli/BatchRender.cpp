#include "cli/BatchRender.h"

#include "cli/InterruptCleanup.h"
#include "cli/LocalizedReasons.h"
#include "cli/OutputPublishing.h"
#include "cli/PhotoList.h"
#include "cli/PhotoRender.h"
#include "cli/RenderCommand.h"
#include "cli/StatusLines.h"
#include "detect/FaceDetector.h"
#include "effects/CoreFilterObject.h"
#include "effects/WorkerThreads.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/ReadableFormats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BatchRender {

namespace {

// Working memory of one photo in flight, per pixel: the decoded photo, the scaled mask, the
// blurred layer, the blend, the turned copy for writing and the encoded file (about 17 bytes
// measured on 24 MP JPEGs), with some room.
constexpr qint64 bytesPerPixelInFlight = 20;

struct Entry
{
    QString input;
    QByteArray storedInput; // the name as stored, when `input` cannot name it (PhotoList::Name)
    QString output;
    QString maskPath;
    QString maskOutput; // --write-mask: where its final mask goes
    QString problem;    // set when the photo cannot be rendered; reported without a job
    int problemCode = RenderExit::WriteFailed;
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
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo &file : files) {
            if (ReadableFormats::hasReadableExtension(file.fileName()))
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

// The format a photo's first bytes tell, for a name that tells none; nothing when they cannot be
// read (the photo's reading says why later) or tell no photo.
std::optional<RasterFormat> contentFormat(const PhotoList::Name &photo)
{
    // Enough for every signature and for a raw's first directory.
    constexpr qsizetype headBytes = 64 * 1024;
    const QByteArray name = photo.bytes.isEmpty() ? QFile::encodeName(photo.path) : photo.bytes;
    // Without blocking, and regular files only: a FIFO would wait for a writer forever.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    QByteArray head(headBytes, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < headBytes) {
        const ssize_t got = ::read(descriptor, head.data() + filled, size_t(headBytes - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    ::close(descriptor);
    head.truncate(filled);
    return ImageSource::formatOf(head);
}

// Where each photo goes, and which photos cannot go anywhere: an output that another photo of
// the batch writes too, or that is another photo of the batch.
std::vector<Entry> plan(const QList<PhotoList::Name> &photos, const RenderOptions &options,
                        const MaskIndex &masks)
{
    std::vector<Entry> entries;
    entries.reserve(photos.size());
    QHash<QString, QString> inputs; // absolute path -> as given
    for (const PhotoList::Name &photo : photos)
        inputs.insert(absoluteClean(photo.path), photo.path);
    QHash<QString, QString> claimed;      // absolute output -> the input writing it
    QHash<QString, QString> claimedMasks; // absolute written mask -> the input writing it
    for (const PhotoList::Name &photo : photos) {
        const QString &input = photo.path;
        Entry entry;
        entry.input = input;
        entry.storedInput = photo.bytes;
        const bool nameTellsNone = !options.format && !ReadableFormats::hasReadableExtension(input);
        entry.output =
            QDir(options.outputDir)
                .filePath(outputName(input, options,
                                     nameTellsNone ? contentFormat(photo) : std::nullopt));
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
            if (!entry.keep && !options.maskDir.isEmpty()) {
                entry.maskPath = masks.maskFor(input, options.maskDir, &entry.problem);
                entry.problemCode = RenderExit::MaskUnreadable;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The photos of the arguments and of --files-from, of this run's share; nothing, with the
// reason, when the list cannot be read.
std::optional<QList<PhotoList::Name>> photosOf(const RenderOptions &options, QString *error)
{
    QList<PhotoList::Name> photos;
    for (const QString &input : options.inputs)
        photos << PhotoList::Name{input, {}};
    if (!options.filesFrom.isEmpty()) {
        const auto listed = PhotoList::read(options.filesFrom, options.nullSeparated, error);
        if (!listed)
            return std::nullopt;
        photos << *listed;
    }
    if (options.shardCount > 0) {
        photos.removeIf([&](const PhotoList::Name &photo) {
            return PhotoList::shardOf(photo, options.shardCount) != options.shardIndex;
        });
    }
    return photos;
}

// PhotoRender::check for a photo whose stored name no QString names: read through the name's
// own bytes.
PhotoRender::Result checkStored(const Entry &entry)
{
    if (entry.storedInput.isEmpty())
        return PhotoRender::check(entry.input);
    PhotoRender::Result result;
    QByteArray bytes;
    const int descriptor = ::open(entry.storedInput.constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (descriptor < 0 || !file.open(descriptor, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        result.code = RenderExit::InputUnreadable;
        result.message = QStringLiteral("cannot read the photo %1: %2")
                             .arg(entry.input, QString::fromLocal8Bit(std::strerror(errno)));
        if (descriptor >= 0)
            ::close(descriptor);
        return result;
    }
    bytes = file.readAll();
    ImageProblem problem;
    result.source = ImageSource::fromBytes(bytes, entry.input, &problem);
    if (!result.source) {
        result.code = PhotoRender::photoFailureCode(problem.kind);
        result.message =
            QStringLiteral("cannot read the photo %1: %2").arg(entry.input, problem.message);
        return result;
    }
    result.size = result.source->storedSize();
    return result;
}

// The address space a limit on it (ulimit -v, prlimit --as) leaves, which the free memory does
// not show; -1 when there is no limit.
qint64 addressSpaceRoom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 used = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return std::max<qint64>(0, qint64(limit.rlim_cur) - used);
}

// What a failed make of the output folder leaves unsaid: why.
QString makeFolder(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (QFileInfo(folder).isDir())
        return {};
    if (!error)
        error = std::make_error_code(std::errc::not_a_directory);
    return QStringLiteral("cannot make the output folder %1: %2")
        .arg(folder, QString::fromLocal8Bit(error.message()));
}

Finished renderEntry(const Entry &entry, const QImage &sharedMask,
                     const std::shared_ptr<const FaceDetector> &faces,
                     const std::shared_ptr<const CoreFilterObject> &settings,
                     const RenderOptions &options, InterruptCleanup &cleanup,
                     const std::shared_ptr<const ImageSource> &source, const QString &run)
{
    QElapsedTimer clock;
    clock.start();
    Finished finished{&entry, {}, false, 0, 0};
    QString error;
    const QString temporary = cleanup.created(
        [&] { return OutputPublishing::temporaryBeside(entry.output, &error, run); });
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
    // The output's name always ends in a written format's extension.
    job.format = ImageFileFormats::formatForPath(entry.output).value_or(ImageFileFormat::JPEG);
    job.quality = options.quality;
    job.privacy = options.privacy;
    job.keepPeople = options.keepPeople;
    job.settings = settings;
    job.source = source; // the reading the check made: the photo is opened once
    job.faces = faces;
    job.faceGrowth = options.detectScale;
    job.maskOutput = entry.maskOutput;
    job.replaceMask = options.overwrite;
    finished.result = PhotoRender::run(job);
    // The user knows the output, not the hidden name it is written under.
    finished.result.message.replace(temporary, entry.output);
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

// Prints the line of each finished photo, writes its status line and keeps the counts.
class Report
{
public:
    Report(QTextStream &err, qsizetype total, StatusLines *status)
        : m_err(err), m_total(total), m_status(status)
    {
    }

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
        record(entry, StatusLines::Status::Written, {}, seconds, result.facesFound.value_or(-1));
    }
    void kept(const Entry &entry, double seconds = 0)
    {
        ++m_kept;
        line(entry, QStringLiteral("kept %1, which exists already (--overwrite replaces it)")
                        .arg(entry.output));
        record(entry, StatusLines::Status::Kept, QStringLiteral("the output exists already"),
               seconds);
    }
    void failed(const Entry &entry, int code, const QString &why, double seconds = 0)
    {
        ++m_failed;
        m_codes.insert(code);
        const QString reason = LocalizedReasons::shown(code, why);
        line(entry, QStringLiteral("FAILED: %1").arg(reason));
        record(entry, StatusLines::Status::Failed, reason, seconds);
    }
    void warned(const QStringList &damage, const QStringList &metadata)
    {
        for (const QString &warning : damage)
            m_err << "    damage: " << warning << "\n";
        for (const QString &warning : metadata)
            m_err << "    metadata: " << warning << "\n";
        m_err.flush();
    }
    void summary(double seconds, int jobs, int abandoned)
    {
        m_err << "brushveil render: " << m_total << (m_total == 1 ? " photo: " : " photos: ")
              << m_written << " written, " << m_kept << " kept, " << m_failed << " failed in "
              << QString::number(seconds, 'f', 1) << " s (" << jobs << " at once)";
        if (abandoned > 0)
            m_err << "; " << abandoned << (abandoned == 1 ? " temporary file" : " temporary files")
                  << " of an interrupted run removed";
        m_err << "\n";
        m_err.flush();
    }
    // As the exit code table says: a cause that every photo failed of has its own code.
    int exitCode() const
    {
        if (m_statusFailed)
            return RenderExit::WriteFailed;
        if (m_failed == 0)
            return RenderExit::Success;
        if (m_written == 0 && m_kept == 0 && m_codes.size() == 1)
            return *m_codes.cbegin();
        return RenderExit::SomeFailed;
    }

private:
    void line(const Entry &entry, const QString &text)
    {
        ++m_done;
        m_err << "[" << m_done << "/" << m_total << "] " << entry.input << ": " << text << "\n";
        m_err.flush();
    }
    void record(const Entry &entry, StatusLines::Status status, const QString &reason,
                double seconds, int faces = -1)
    {
        if (!m_status || m_statusFailed)
            return;
        StatusLines::Line line{entry.input, entry.output, status, reason, qint64(seconds * 1000),
                               -1,          faces};
        if (status != StatusLines::Status::Failed) {
            const QFileInfo output(entry.output);
            if (output.exists())
                line.bytes = output.size();
        }
        if (!m_status->write(line)) {
            m_statusFailed = true;
            m_err << "brushveil render: cannot write the status file: " << m_status->errorString()
                  << "\n";
            m_err.flush();
        }
    }

    QTextStream &m_err;
    qsizetype m_total;
    StatusLines *m_status;
    bool m_statusFailed = false;
    qsizetype m_done = 0;
    int m_written = 0, m_kept = 0, m_failed = 0;
    QSet<int> m_codes; // of the failures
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

QString outputName(const QString &input, const RenderOptions &options,
                   std::optional<RasterFormat> content)
{
    const QFileInfo info(input);
    QString extension = options.formatExtension;
    if (!options.format) {
        extension = QStringLiteral("jpg");
        if (ImageFileFormats::formatForPath(input)) {
            extension = info.suffix();
        } else if (content && !ReadableFormats::hasReadableExtension(input)) {
            if (const auto written =
                    ImageFileFormats::formatForExtension(ReadableFormats::usualExtension(*content)))
                extension = ImageFileFormats::preferredExtension(*written);
        }
    }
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
    QString problem;
    const std::optional<QList<PhotoList::Name>> photos = photosOf(options, &problem);
    if (!photos)
        return fail(RenderExit::Usage, problem);
    problem = makeFolder(options.outputDir);
    if (!problem.isEmpty())
        return fail(RenderExit::WriteFailed, problem);
    QImage sharedMask;
    if (!options.mask.isEmpty()) {
        QString error;
        // Read once for every photo, as the single form reads it for its one.
        ImageProblem::Kind kind = ImageProblem::Kind::None;
        sharedMask = PhotoRender::readMask(options.mask, &error, &kind);
        if (sharedMask.isNull()) {
            const int code = PhotoRender::maskFailureCode(kind);
            return fail(code, LocalizedReasons::shown(code, QStringLiteral("cannot read the mask "
                                                                           "%1: %2")
                                                                .arg(options.mask, error)));
        }
    }
    if (!options.maskDir.isEmpty() && !QFileInfo(options.maskDir).isDir())
        return fail(RenderExit::MaskUnreadable,
                    QStringLiteral("the mask folder %1 is not a folder").arg(options.maskDir));
    std::unique_ptr<StatusLines> status;
    if (!options.statusPath.isEmpty()) {
        status = StatusLines::open(options.statusPath, &problem);
        if (!status)
            return fail(RenderExit::WriteFailed, problem);
    }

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
    std::unique_ptr<OutputPublishing::FolderClaim> claim;
    cleanup.created([&] {
        claim = OutputPublishing::FolderClaim::take(options.outputDir, &problem);
        return claim ? claim->lockPath() : QString();
    });
    if (!claim)
        return fail(RenderExit::WriteFailed, problem);
    const int abandoned = claim->removeAbandoned();
    const std::vector<Entry> entries = plan(*photos, options, MaskIndex(options.maskDir));
    const int jobs = options.jobs > 0 ? options.jobs : automaticJobs();
    // Photos in work share what memory and address space leave; the threads that render them
    // take their part of the address space too (stacks, allocation arenas).
    qint64 budget = ImageLimits::maximumImageBytes();
    if (const qint64 room = addressSpaceRoom(); room >= 0)
        budget = std::min(budget, room / 2);

    Report report(err, qsizetype(entries.size()), status.get());
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Finished> finished;
    int inFlight = 0;
    qint64 reserved = 0;

    // A photo no thread can be made for is rendered by the batch's own thread.
    std::optional<WorkerThreads> threads(std::in_place, jobs);
    // Photos that ran out of memory beside others, to be tried again once on their own.
    std::vector<const Entry *> again;
    bool retrying = false;
    const auto take = [&](const Finished &done) {
        if (done.result.code == RenderExit::OutOfMemory && !retrying && jobs > 1)
            again.push_back(done.entry);
        else if (done.result.code != RenderExit::Success)
            report.failed(*done.entry, done.result.code, done.result.message, done.seconds);
        else if (done.kept)
            report.kept(*done.entry, done.seconds);
        else
            report.written(*done.entry, done.result, done.seconds);
        report.warned(done.result.damageWarnings, done.result.metadataWarnings);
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
    const auto startPhoto = [&](const Entry &entry) {
        const PhotoRender::Result header = checkStored(entry);
        if (header.code != RenderExit::Success) {
            report.failed(entry, header.code, header.message);
            return;
        }
        qint64 cost = qint64(header.size.width()) * header.size.height() * bytesPerPixelInFlight;
        if (faces)
            cost += FaceDetector::peakBytes(header.source->uprightSize(),
                                            FaceDetector::Cascades::KeptForTheNext);
        // A photo larger than the whole budget still runs, alone; a photo tried again, too.
        waitUntil([&] {
            return inFlight == 0 || (!retrying && inFlight < jobs && reserved + cost <= budget);
        });
        {
            std::lock_guard lock(mutex);
            ++inFlight;
            reserved += cost;
        }
        const QString &runName = claim->run();
        std::function<void()> job = [&, entryPointer = &entry, cost, source = header.source] {
            Finished done = renderEntry(*entryPointer, sharedMask, faces, settings, options,
                                        cleanup, source, runName);
            done.cost = cost;
            std::lock_guard lock(mutex);
            finished.push_back(std::move(done));
            changed.notify_all();
        };
        if (!threads->start(job))
            job();
    };

    for (const Entry &entry : entries) {
        if (!entry.problem.isEmpty())
            report.failed(entry, entry.problemCode, entry.problem);
        else if (entry.keep)
            report.kept(entry);
        else
            startPhoto(entry);
    }
    waitUntil([&] { return inFlight == 0; });
    retrying = true;
    for (const Entry *entry : again)
        startPhoto(*entry);
    waitUntil([&] { return inFlight == 0; });
    threads.reset();
    cleanup.forget(claim->lockPath());
    claim.reset();

    report.summary(double(clock.elapsed()) / 1000.0, jobs, abandoned);
    return report.exitCode();
}

} // namespace BatchRender
