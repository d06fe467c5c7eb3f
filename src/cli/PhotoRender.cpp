/*
 * Takes one photo from its path to a written output, with an optional mask from memory, a file or
 * detected faces. run() wraps the work so that allocation and thread failures become a result;
 * inside, the photo is opened through check() unless the job brings a source, the memory budget is
 * admitted, the mask is settled and, if asked for, written, and the export pipeline does the rest.
 * Each step that fails returns at once with an exit code and a message. The only state shared
 * between calls is the table of translated notices.
 */
#include "cli/PhotoRender.h"

#include "cli/RenderCommand.h"
#include "detect/FaceDetector.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/SafeFileWriter.h"
#include "l10n/LanguageTables.h"
#include "l10n/LocalizedFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <new>
#include <system_error>

namespace {

// The notices of what the metadata lost by design in the user's language, in place of their
// English text among the warnings. The table is read once and only read after.
QStringList inUsersLanguage(QStringList warnings, const MetadataTransferNotices &notices)
{
    // A function-local static is initialised once even when several threads arrive together. If
    // the table cannot be read it is empty, and every warning keeps its English text.
    static const LanguageTables::Table table =
        PropertyListReader::readStringDictionary(LanguageTables().startupTablePath())
            .value_or(LanguageTables::Table{});
    for (const MetadataTransferNotice &notice : notices) {
        const auto found = table.constFind(notice.key);
        if (found == table.cend())
            continue;
        const QString text = LocalizedFormat::format(
            LanguageTables::replaceOccuranceOfSpecialCharacter(found.value()), notice.arguments);
        // The English text is the link between a notice and its warning, so it must match exactly;
        // a notice without a matching warning is added at the end instead.
        const qsizetype at = warnings.indexOf(notice.text);
        if (at >= 0)
            warnings[at] = text;
        else
            warnings << text;
    }
    return warnings;
}

} // namespace

namespace PhotoRender {

namespace {

ImageWriteResult writeMaskPng(const QImage &mask, const QString &path)
{
    // Encoding goes to memory first, so a mask that cannot be encoded fails before anything at
    // `path` is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Masks are large flat areas: fast deflate loses little here.
    writer.setCompression(1);
    if (!writer.write(mask))
        return ImageWriteResult::failure(
            QStringLiteral("cannot encode the mask %1: %2").arg(path, writer.errorString()));
    return SafeFileWriter::writeFile(path, bytes);
}

} // namespace

QString maskFileFor(const QString &input, const QString &dir)
{
    // Only the last extension goes: "in/a.raw.jpg" gives "a.raw.png" in `dir`. Photos that differ
    // only in folder or last extension therefore get the same mask file.
    return QDir(dir).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".png"));
}

QString facesFoundText(int count)
{
    return count == 1 ? QStringLiteral("1 face found")
                      : QStringLiteral("%1 faces found").arg(count);
}

Result check(const QString &input)
{
    Result result;
    ImageProblem problem;
    result.source = ImageSource::open(input, &problem);
    if (!result.source) {
        result.code = photoFailureCode(problem.kind);
        result.message = QStringLiteral("cannot read the photo %1: %2").arg(input, problem.message);
        return result;
    }
    result.size = result.source->storedSize();
    return result;
}

namespace {

// The mask file opened and its decoding admitted; null with the reason in *problem.
std::shared_ptr<const ImageSource> openMask(const QString &path, ImageProblem *problem)
{
    std::shared_ptr<const ImageSource> source = ImageSource::open(path, problem);
    if (!source)
        return nullptr;
    // The budget is taken for the mask at its own upright size, the size at which the callers here
    // flatten it.
    const ImageLimits::Check admitted =
        source->admit(ImageLimits::maskPeakBytes(*source, source->uprightSize()),
                      QStringLiteral("reading it as a mask"));
    if (!admitted.accepted) {
        *problem = admitted.problem;
        return nullptr;
    }
    return source;
}

} // namespace

QImage readMask(const QString &path, QString *error, ImageProblem::Kind *kind)
{
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = openMask(path, &problem);
    // Both steps report into the same `problem`, so one null test covers a file that cannot be
    // opened, one that is not admitted and one that fails to decode. `error` and `kind` are left
    // alone on success.
    const QImage mask =
        source ? MaskReading::flattened(*source, source->uprightSize(), &problem) : QImage();
    if (mask.isNull()) {
        *error = problem.message;
        if (kind)
            *kind = problem.kind;
    }
    return mask;
}

int photoFailureCode(ImageProblem::Kind kind)
{
    return kind == ImageProblem::Kind::NotEnoughMemory || kind == ImageProblem::Kind::TooLarge
               ? RenderExit::OutOfMemory
               : RenderExit::InputUnreadable;
}

int maskFailureCode(ImageProblem::Kind kind)
{
    // A mask refused before it is read (too large for the memory that is free) stays unreadable.
    return kind == ImageProblem::Kind::NotEnoughMemory ? RenderExit::OutOfMemory
                                                       : RenderExit::MaskUnreadable;
}

namespace {

// The order matters: the budget is admitted before any mask is decoded, faces are painted before
// the mask is written out, and the mask is written before the export. May throw std::bad_alloc or
// std::system_error, which run() turns into a result.
Result runUnguarded(const Job &job, const ExportPipeline::Progress &progress)
{
    Result result;
    result.source = job.source;
    if (!result.source) {
        result = check(job.input);
        if (result.code != RenderExit::Success)
            return result;
    }
    result.size = result.source->storedSize();

    // The export's budget first, as the export will be made (in bands where it can be): the
    // mask's plane at the photo's size is its share of it.
    const bool masked = !job.mask.isNull() || !job.maskPath.isEmpty() || job.faces;
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithSource(job.input, result.source);
    const QString extension = ImageFileFormats::formatName(job.format).toLower();
    ImageExportContext writing =
        ExportPipeline::writingContext(*photo, {extension}, extension, job.quality);
    // The batch form writes under a temporary name first.
    writing.format = job.format;
    writing.privacy = job.privacy;
    writing.keepPeople = job.keepPeople;
    const ImageLimits::Check admitted = ExportPipeline::admitWithoutRendering(
        *result.source, masked, job.format, writing, job.settings);
    if (!admitted.accepted) {
        result.code = photoFailureCode(admitted.problem.kind);
        result.message =
            QStringLiteral("cannot render the photo %1: %2").arg(job.input, admitted.message);
        return result;
    }

    // Fills the shared `result` and returns a copy of it. It also serves after the export, where a
    // mask file handed over undecoded may first prove unreadable.
    const auto maskFailed = [&](const ImageProblem &problem) {
        result.code = maskFailureCode(problem.kind);
        result.message =
            QStringLiteral("cannot read the mask %1: %2").arg(job.maskPath, problem.message);
        return result;
    };
    QImage mask = job.mask;
    // A mask file that is only blended goes to the export undecoded, which decodes it beside
    // the photo; one that faces are painted into or that is written out is decoded here.
    std::shared_ptr<const ImageSource> maskFile;
    if (mask.isNull() && !job.maskPath.isEmpty()) {
        ImageProblem problem;
        maskFile = openMask(job.maskPath, &problem);
        if (!maskFile)
            return maskFailed(problem);
        if (job.faces || !job.maskOutput.isEmpty()) {
            mask = MaskReading::flattened(*maskFile, maskFile->uprightSize(), &problem);
            // From here the decoded mask stands in for the file; keeping both would hand the
            // export two masks.
            maskFile.reset();
            if (mask.isNull())
                return maskFailed(problem);
        }
    }

    if (job.faces) {
        const FaceSearch search = job.faces->find(*result.source);
        if (search.problem) {
            result.code = RenderExit::InputUnreadable;
            result.message = QStringLiteral("cannot look for faces in %1: %2")
                                 .arg(job.input, search.problem.message);
            return result;
        }
        result.facesFound = int(search.boxes.size());
        const std::vector<QRectF> ellipses =
            FaceRegions::ellipsesAround(search.boxes, job.faceGrowth);
        // Without a mask, a new one is made at the photo's size. An existing mask keeps its own
        // size, which may differ, so the photo's size is passed along to place the ellipses.
        if (mask.isNull())
            mask = FaceRegions::mask(search.photoSize, ellipses);
        else
            FaceRegions::paint(mask, ellipses, search.photoSize);
        // A null mask means "no effect" to the export, so going on would write the photo with its
        // faces unblurred.
        if (mask.isNull()) {
            result.code = RenderExit::RenderFailed;
            result.message = QStringLiteral("not enough memory for the mask of %1").arg(job.input);
            return result;
        }
    }

    if (!job.maskOutput.isEmpty()) {
        const QFileInfo existing(job.maskOutput);
        // exists() follows links and is false for one whose target is gone; isSymLink() catches
        // that case, so such a link is kept too.
        if (!job.replaceMask && (existing.exists() || existing.isSymLink())) {
            result.maskWriting = MaskWriting::Kept;
        } else {
            // A photo without a mask is written unchanged: its mask is all sharp.
            QImage written = mask;
            // Only `written` gets the blank plane. `mask` stays null, so the export still treats
            // the photo as having no mask.
            if (written.isNull()) {
                written = QImage(result.source->uprightSize(), QImage::Format_Grayscale8);
                written.fill(0);
            }
            if (written.isNull()) {
                result.code = RenderExit::WriteFailed;
                result.message =
                    QStringLiteral("not enough memory for the mask %1").arg(job.maskOutput);
                return result;
            }
            // A failure here ends the photo before its export. A mask that was written stays in
            // place even if the export then fails.
            const ImageWriteResult wrote = writeMaskPng(written, job.maskOutput);
            if (!wrote.ok) {
                result.code = RenderExit::WriteFailed;
                result.message = wrote.errorString;
                return result;
            }
            result.maskWriting = MaskWriting::Written;
        }
    }

    // At most one of maskImage and maskFile is set: the file's handle survives only when the mask
    // was not decoded above. With neither, the photo is exported without an effect.
    ExportPipeline::Request request;
    request.imageUrl = job.input;
    request.maskImage = mask;
    request.maskFile = std::move(maskFile);
    request.settings = job.settings;
    request.outputPath = job.output;
    request.writing = writing;
    // Nothing is shown: the export may be made in bands.
    request.keepRendering = false;

    const ExportPipeline::Outcome outcome = ExportPipeline::run(request, progress);
    // Only this result's handle is dropped; a caller that still holds `job.source` keeps the
    // photo's bytes in memory. Results returned earlier, before the export, may still carry the
    // source.
    result.source.reset(); // the bytes go with the export
    result.damageWarnings = outcome.damage;
    // The outcome's warnings can repeat the damage texts; leaving those out keeps a caller that
    // prints both lists from showing them twice.
    for (const QString &warning : outcome.warnings)
        if (!outcome.damage.contains(warning))
            result.metadataWarnings << warning;
    // The mask is tested before the photo, so that its failure names the mask's path and gets the
    // mask's exit code.
    if (!outcome.rendered && outcome.maskUnreadable) {
        return maskFailed(outcome.problem);
    } else if (!outcome.rendered) {
        // Running short of memory takes the photo's code even when the photo itself was readable;
        // any other problem in rendering is RenderFailed.
        result.code =
            outcome.photoUnreadable() || outcome.problem.kind == ImageProblem::Kind::NotEnoughMemory
                ? photoFailureCode(outcome.problem.kind)
                : RenderExit::RenderFailed;
        result.message = outcome.problem.message;
    } else if (!outcome.written || !outcome.written->ok) {
        result.code = RenderExit::WriteFailed;
        result.message =
            outcome.written ? outcome.written->errorString : QStringLiteral("nothing was written");
    } else {
        result.metadataWarnings << outcome.written->metadataWarnings;
        // Must come before the translation, which replaces only the first match of each notice: a
        // second copy would stay in English.
        result.metadataWarnings.removeDuplicates();
        result.metadataWarnings =
            inUsersLanguage(result.metadataWarnings, outcome.written->metadataNotices);
    }
    return result;
}

} // namespace

// A caught exception yields a fresh result with just the code and message, so the size, the face
// count and the mask's state are lost, even if the mask file was already written.
Result run(const Job &job, const ExportPipeline::Progress &progress)
{
    const auto outOfMemory = [&job](const QString &what) {
        Result result;
        result.code = RenderExit::OutOfMemory;
        result.message = QStringLiteral("cannot render the photo %1: %2").arg(job.input, what);
        return result;
    };
    try {
        return runUnguarded(job, progress);
    } catch (const std::bad_alloc &) {
        return outOfMemory(QStringLiteral("an allocation failed"));
    } catch (const std::system_error &failure) {
        // Threads that cannot be made: the system's limits on memory or threads.
        return outOfMemory(QString::fromLocal8Bit(failure.what()));
    }
}

} // namespace PhotoRender
