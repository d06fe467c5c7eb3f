#include "cli/RenderCommand.h"

#include "effects/CoreFilterObject.h"
#include "effects/FlippedImage.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/PhotoFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <optional>
#include <variant>

namespace {

// Photos above this many pixels report their progress.
constexpr qint64 progressPixels = 20'000'000;

// The editor's defaults.
constexpr float defaultBlur = 60.0f;
constexpr float defaultVignette = 0.0f;
constexpr float defaultQuality = 0.9f;

struct Options
{
    QString input;
    QString output;
    QString mask;
    float blur = defaultBlur;
    float vignette = defaultVignette;
    float quality = defaultQuality;
    bool help = false;
};

struct ParseError
{
    QString message;
};

std::optional<float> parseNumber(const QString &text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Accepts "--name value" and "--name=value"; anything after "--" is positional.
std::variant<Options, ParseError> parse(const QStringList &arguments)
{
    Options options;
    QStringList positional;
    bool onlyPositional = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (onlyPositional || !argument.startsWith(QLatin1String("--")) || argument == u"-") {
            positional << argument;
            continue;
        }
        if (argument == u"--") {
            onlyPositional = true;
            continue;
        }
        if (argument == u"--help" || argument == u"-h") {
            options.help = true;
            continue;
        }
        QString name = argument.mid(2);
        std::optional<QString> value;
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        if (name != u"mask" && name != u"blur" && name != u"vignette" && name != u"quality")
            return ParseError{QStringLiteral("unknown option --%1").arg(name)};
        if (!value) {
            if (i + 1 >= arguments.size())
                return ParseError{QStringLiteral("--%1 needs a value").arg(name)};
            value = arguments.at(++i);
        }
        if (name == u"mask") {
            options.mask = *value;
            continue;
        }
        const std::optional<float> number = parseNumber(*value);
        if (!number)
            return ParseError{QStringLiteral("--%1 needs a number, not \"%2\"").arg(name, *value)};
        if (name == u"blur") {
            options.blur = *number;
        } else if (name == u"vignette") {
            options.vignette = *number;
        } else {
            if (*number < 0.0f || *number > 1.0f)
                return ParseError{
                    QStringLiteral("--quality must lie between 0.0 and 1.0, not %1").arg(*value)};
            options.quality = *number;
        }
    }
    if (options.help)
        return options;
    if (positional.size() != 2)
        return ParseError{QStringLiteral("expected INPUT and OUTPUT, got %1 file name(s)")
                              .arg(positional.size())};
    options.input = positional.at(0);
    options.output = positional.at(1);
    return options;
}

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

// The mask as the editor keeps it: flattened onto black, so transparent parts weigh 0.
QImage readMask(const QString &path, QString *error)
{
    QImageReader reader(path);
    const ImageLimits::Check verdict = ImageLimits::check(reader);
    if (!verdict.accepted) {
        *error = verdict.message;
        return {};
    }
    reader.setAutoTransform(true);
    const QImage mask = reader.read();
    if (mask.isNull()) {
        *error = reader.errorString();
        return {};
    }
    return FlippedImage::addBackgroundToImage(mask, Qt::black);
}

} // namespace

QString renderCommandHelp()
{
    return QStringLiteral(
        "Usage: brushveil render INPUT OUTPUT [--mask MASK] [--blur N] [--vignette V] "
        "[--quality Q]\n"
        "\n"
        "Renders INPUT at full resolution the way the editor exports it and writes OUTPUT.\n"
        "\n"
        "  INPUT          the photo; its orientation is applied while rendering and restored\n"
        "                 in OUTPUT, and its metadata (EXIF, IPTC, XMP, ICC profile) is kept\n"
        "                 where the output format can carry it (JPEG, TIFF, PNG)\n"
        "  OUTPUT         the file to write; its extension picks the format: .jpg/.jpeg,\n"
        "                 .tif/.tiff, .bmp, .gif or .png. An existing file is replaced only\n"
        "                 once the new one is complete.\n"
        "  --mask MASK    any image; its green component is where to blur (1 = blurred,\n"
        "                 0 = sharp). It is scaled to the photo. Without a mask the photo is\n"
        "                 written unchanged, re-encoded with its metadata.\n"
        "  --blur N       blur amount as on the editor's slider (default 60)\n"
        "  --vignette V   darkening of the blurred region, 0 to 1 (default 0)\n"
        "  --quality Q    JPEG quality from 0.0 (smallest) to 1.0 (best) (default 0.9)\n"
        "  --help         show this text\n"
        "\n"
        "Photos above 20 megapixels report each stage on standard error.\n"
        "\n"
        "Exit codes: 0 written; 2 bad arguments or unknown output format; 3 INPUT cannot be\n"
        "read; 4 MASK cannot be read; 5 the effect could not be applied; 6 OUTPUT could not\n"
        "be written (an existing OUTPUT is left as it was).\n");
}

int runRenderCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto parsed = parse(arguments);
    if (const auto *failure = std::get_if<ParseError>(&parsed)) {
        err << "brushveil render: " << failure->message << "\n"
            << "Try 'brushveil render --help'.\n";
        err.flush();
        return RenderExit::Usage;
    }
    const Options &options = std::get<Options>(parsed);
    if (options.help) {
        out << renderCommandHelp();
        out.flush();
        return RenderExit::Success;
    }
    const auto fail = [&err](int code, const QString &message) {
        err << "brushveil render: " << message << "\n";
        err.flush();
        return code;
    };

    const std::optional<ImageFileFormat> format = ImageFileFormats::formatForPath(options.output);
    if (!format)
        return fail(RenderExit::Usage,
                    QStringLiteral("unknown output format \"%1\" (use .jpg, .jpeg, .tif, .tiff, "
                                   ".bmp, .gif or .png)")
                        .arg(QFileInfo(options.output).suffix()));

    const ImageLimits::Check input = ImageLimits::check(options.input);
    if (!input.accepted)
        return fail(
            RenderExit::InputUnreadable,
            QStringLiteral("cannot read the photo %1: %2").arg(options.input, input.message));

    QImage mask;
    if (!options.mask.isEmpty()) {
        QString error;
        mask = readMask(options.mask, &error);
        if (mask.isNull())
            return fail(RenderExit::MaskUnreadable,
                        QStringLiteral("cannot read the mask %1: %2").arg(options.mask, error));
    }

    auto settings = std::make_shared<CoreFilterObject>();
    settings->setStrPresetTitle(QString());
    settings->setBlurAmount(options.blur);
    settings->setVignetteAmount(options.vignette);

    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(options.input);
    ExportPipeline::Request request;
    request.imageUrl = options.input;
    request.maskImage = mask;
    request.settings = settings;
    request.outputPath = options.output;
    const QString extension = ImageFileFormats::formatName(*format).toLower();
    request.writing =
        ExportPipeline::writingContext(*photo, {extension}, extension, options.quality);

    const qint64 pixels = qint64(input.size.width()) * input.size.height();
    ExportPipeline::Progress progress;
    if (pixels > progressPixels) {
        const QString name = QFileInfo(options.input).fileName();
        const double megapixels = double(pixels) / 1e6;
        progress = [&err, name, megapixels](ExportPipeline::Stage stage) {
            err << "brushveil render: " << name << " (" << QString::number(megapixels, 'f', 1)
                << " MP): " << stageText(stage) << "\n";
            err.flush();
        };
    }

    const ExportPipeline::Outcome outcome = ExportPipeline::run(request, progress);
    if (outcome.image.isNull()) {
        return fail(outcome.photoUnreadable ? RenderExit::InputUnreadable
                                            : RenderExit::RenderFailed,
                    outcome.error);
    }
    if (!outcome.written || !outcome.written->ok)
        return fail(RenderExit::WriteFailed, outcome.written
                                                 ? outcome.written->errorString
                                                 : QStringLiteral("nothing was written"));
    if (pixels > progressPixels)
        err << "brushveil render: wrote " << options.output << "\n";
    err.flush();
    return RenderExit::Success;
}

int runRenderCommand(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runRenderCommand(arguments, out, err);
}
