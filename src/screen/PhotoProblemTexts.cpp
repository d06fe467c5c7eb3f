/*
 * Builds the title and message shown when a photo could not be opened, was read only in part or
 * was decoded with warnings. The entry points keep no state: each picks text keys from the facts
 * the reader recorded, looks them up and lets LocalizedFormat fill in the values. A refusal always
 * gives an alert, while the two warnings depend on an optional record.
 */
#include "screen/PhotoProblemTexts.h"

#include "l10n/LocalizedFormat.h"

namespace PhotoProblemTexts {

namespace {

// Rounds up to whole units of 1024 * 1024 bytes, so a small amount never reads as 0: 1 byte gives
// 1, 1,048,577 bytes give 2, and 0 stays 0.
QString megabytes(qint64 bytes)
{
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

const char *reasonKey(ImageProblem::Kind kind)
{
    switch (kind) {
    case ImageProblem::Kind::NotFound:
        return "REASON_NOT_FOUND";
    case ImageProblem::Kind::PermissionDenied:
        return "REASON_PERMISSION_DENIED";
    case ImageProblem::Kind::NotRegularFile:
        return "REASON_NOT_A_FILE";
    case ImageProblem::Kind::NotAnImage:
        return "REASON_NOT_AN_IMAGE";
    case ImageProblem::Kind::Damaged:
        return "REASON_DAMAGED";
    case ImageProblem::Kind::Unsupported:
        return "REASON_UNSUPPORTED";
    // Reached only when forProblem() lacks the figures for its more exact texts, such as a
    // TooLarge problem without a valid pixel size.
    case ImageProblem::Kind::NotEnoughMemory:
    case ImageProblem::Kind::TooLarge:
        return "REASON_NOT_ENOUGH_MEMORY";
    // A kind added later lands here, and the default keeps the compiler from reporting the missing
    // case.
    default:
        return "REASON_READ_FAILED";
    }
}

} // namespace

Alert forProblem(const ImageProblem &problem, const QString &name, const Lookup &text)
{
    // A default QSize is -1 by -1 and not valid, so a problem without dimensions falls through to
    // the general message.
    if (problem.kind == ImageProblem::Kind::TooLarge && problem.pixelSize.isValid())
        return {text("ERROR_PHOTO_TOO_LARGE_TITLE"),
                LocalizedFormat::format(text("ERROR_PHOTO_TOO_LARGE_MEMORY"),
                                        {QString::number(problem.pixelSize.width()),
                                         QString::number(problem.pixelSize.height()),
                                         megabytes(problem.neededBytes),
                                         megabytes(problem.availableBytes)})};
    // Without a known need the text would claim that 0 megabytes are needed.
    if (problem.kind == ImageProblem::Kind::NotEnoughMemory && problem.pixelSize.isValid() &&
        problem.neededBytes > 0)
        return {text("ERROR_PHOTO_TOO_LARGE_TITLE"),
                LocalizedFormat::format(text("ERROR_PHOTO_NOT_ENOUGH_MEMORY"),
                                        {QString::number(problem.pixelSize.width()),
                                         QString::number(problem.pixelSize.height()),
                                         megabytes(problem.neededBytes),
                                         megabytes(problem.availableBytes)})};
    // The system's own words stand in where no table text says it better.
    const QString reason =
        LocalizedFormat::format(text(reasonKey(problem.kind)),
                                {problem.detail.isEmpty() ? problem.message : problem.detail});
    return {text("ERROR_PHOTO_CANT_OPEN_TITLE"),
            LocalizedFormat::format(text("ERROR_PHOTO_CANT_OPEN_MSG"), {name, reason})};
}

std::optional<Alert> forShortfall(const std::optional<ImageSource::Shortfall> &shortfall,
                                  const QString &name, const Lookup &text)
{
    if (!shortfall)
        return std::nullopt;
    QString message;
    // Only one shortfall is told, the most exact first: 40 missing of 3000 rows names both
    // numbers, even if detail was lost too.
    if (shortfall->missingRows > 0)
        message = LocalizedFormat::format(
            text("WARNING_PHOTO_ROWS_MISSING"),
            {name, QString::number(shortfall->missingRows), QString::number(shortfall->rows)});
    else if (shortfall->lessDetail)
        message = LocalizedFormat::format(text("WARNING_PHOTO_LESS_DETAIL"), {name});
    else
        message = LocalizedFormat::format(text("WARNING_PHOTO_END_MISSING"), {name});
    return Alert{text("WARNING_PHOTO_PARTLY_READ_TITLE"), message};
}

std::optional<Alert> forDamage(const std::optional<JpegRowDecoder::Warnings> &damage,
                               const QString &name, const Lookup &text)
{
    if (!damage)
        return std::nullopt;
    // Stays for each kind not tested below, so there is always a text to look up.
    const char *key = "WARNING_PHOTO_DATA_DAMAGED";
    if (damage->kind == JpegRowDecoder::Warnings::Kind::DataStopsEarly)
        key = "WARNING_PHOTO_DATA_STOPS";
    else if (damage->kind == JpegRowDecoder::Warnings::Kind::OddHeader)
        key = "WARNING_PHOTO_HEADER_ODD";
    return Alert{text("WARNING_PHOTO_DAMAGED_TITLE"),
                 LocalizedFormat::format(text(key), {name, damage->first})};
}

} // namespace PhotoProblemTexts
