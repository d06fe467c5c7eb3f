/*
 * Turns the arguments after "render" into a filled RenderOptions or a message for the user, lays
 * out the options part of the help, and builds the settings record from the parsed values. The
 * slider table drives all three: a row that passes offered() gets a help entry, a parser option
 * and an entry in `effects`, which settings() then captures. The other options stand in two
 * places, as text in optionTexts() and as QCommandLineOption objects in parse(), and the two have
 * to be kept in step. parse() stops at the first problem, and some of its checks rely on fields
 * set by earlier ones, so their order matters.
 */
#include "cli/RenderOptions.h"

#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// The rows the command line offers: those with an option name and a field to capture into.
bool offered(const SliderTable::Row &row)
{
    // The help and the parser both filter through this test, so neither can list an option that
    // the other lacks.
    return row.option && row.captured;
}

float defaultValue(const SliderTable::Row &row)
{
    // A row without a reset value falls back to its initial one. The help text and parse() both
    // ask here, so the default that is printed is also the one applied.
    return row.reset.value_or(row.initial);
}

QString number(float value)
{
    // Seven significant digits hide the noise of widening a float: 0.1f becomes 0.10000000149 as a
    // double but prints as 0.1, and 50.0 prints as 50.
    return QString::number(double(value), 'g', 7);
}

// "EDGE_BLUR" of the in-focus group reads "in-focus edge blur".
QString rowDescription(const SliderTable::Row &row)
{
    QString label = QString::fromLatin1(row.labelKey).toLower().replace(QLatin1Char('_'), ' ');
    if (row.group == SliderTable::Group::InFocus)
        label.prepend(QStringLiteral("in-focus "));
    // The arg() overload taking several strings fills all places in one pass, so a percent sign in
    // the label cannot be mistaken for a later placeholder.
    QString text =
        QStringLiteral("%1, %2 to %3 (default %4)")
            .arg(label, number(row.minimum), number(row.maximum), number(defaultValue(row)));
    // What the bare range leaves unsaid.
    if (row.id == SliderTable::Slider::Vignette)
        text += QStringLiteral("; moves the painted region toward --vignette-color");
    else if (row.id == SliderTable::Slider::MotionBlurAmount)
        text += QStringLiteral("; above 0 a straight streak along --motion-angle replaces the "
                               "disc blur");
    else if (row.id == SliderTable::Slider::MotionLinearAngle)
        text += QStringLiteral(", in degrees counterclockwise from the horizontal");
    return text;
}

// One help entry. `names` is the left column exactly as shown, placeholder included; `description`
// is a single unbroken paragraph that optionsHelp() wraps.
struct OptionText
{
    QString names;
    QString description;
};

// Every option of the command in the order the help lists them.
QList<OptionText> optionTexts()
{
    // These strings are for display only and parse() does not read them. Limits and defaults
    // written out here, such as 0 to 1000 for --cell or 0.9 for --quality, repeat values held
    // elsewhere and must be changed together with them.
    QList<OptionText> texts{
        {QStringLiteral("--mask MASK"),
         QStringLiteral("any image; its green component is where to blur (1 = blurred, 0 = "
                        "sharp). It is scaled to each photo. Without a mask a photo is written "
                        "unchanged, re-encoded with its metadata.")},
        {QStringLiteral("--mask-dir DIR"),
         QStringLiteral("batch form: a mask per photo, the image in DIR named like the photo "
                        "(IMG_1.jpg takes IMG_1.png, IMG_1.jpg or another image IMG_1.*)")},
        {QStringLiteral("--detect faces"),
         QStringLiteral("find the faces of each photo (as it is shown, its orientation applied) "
                        "and add them to the mask, with or without --mask or --mask-dir; each "
                        "photo says how many were found")},
        {QStringLiteral("--detect-scale S"),
         QStringLiteral("the blurred ellipse around each found face, S times the face's box, "
                        "1 to 3 (default 1.3)")},
        {QStringLiteral("--write-mask DIR"),
         QStringLiteral("write each photo's final mask into DIR as NAME.png, which the editor "
                        "opens as a mask and --mask-dir takes back (an existing one is kept "
                        "unless --overwrite)")},
    };
    // The table's options follow the mask options, in table order, with ranges taken from the
    // rows, so a new row needs no text here unless its range leaves something unsaid.
    for (const SliderTable::Row &row : SliderTable::rows) {
        if (offered(row))
            texts << OptionText{QStringLiteral("--%1 N").arg(QLatin1String(row.option)),
                                rowDescription(row)};
    }
    texts << OptionText{QStringLiteral("--vignette-color C"),
                        QStringLiteral("the colour the vignette moves the painted region "
                                       "toward: a colour name (black, white, navy, ...) or "
                                       "#rrggbb (default black)")}
          << OptionText{QStringLiteral("--halo-free"),
                        QStringLiteral("halo-free edges: blur the painted region from painted "
                                       "pixels only, so that a sharp subject's colours do not "
                                       "spread into the blurred background (default off)")}
          << OptionText{QStringLiteral("--style S"),
                        QStringLiteral("how the painted region is hidden: \"blur\", \"fill\" "
                                       "(one colour, --fill-color) or \"pixelate\" (cells with "
                                       "fresh noise, --cell). A blur can be undone by a machine "
                                       "for small text and known faces (default blur)")}
          << OptionText{QStringLiteral("--fill-color C"),
                        QStringLiteral("the fill style's colour, as --vignette-color takes it "
                                       "(default black)")}
          << OptionText{QStringLiteral("--cell N"),
                        QStringLiteral("the pixelation's cell side in thousandths of the photo's "
                                       "width, 0 to 1000, at least 2 pixels (default 0: twice "
                                       "the blur's radius)")};
    texts << OptionText{QStringLiteral("--quality Q"),
                        QStringLiteral(
                            "JPEG quality from 0.0 (smallest) to 1.0 (best), with the colour at "
                            "full resolution from 0.9 on (default 0.9)")}
          << OptionText{QStringLiteral("--strip WHAT"),
                        QStringLiteral("leave metadata out of the output: \"gps\" the location "
                                       "(GPS entries, the place names of XMP, IPTC and the maker "
                                       "note, places in keyword paths, the creator's address), "
                                       "\"all\" everything but the orientation and the colour "
                                       "profile (default: all metadata kept)")}
          << OptionText{QStringLiteral("--keep-people"),
                        QStringLiteral("keep the face regions and the names of the people shown "
                                       "when regions are painted (default: left out then)")}
          << OptionText{QStringLiteral("--output-dir DIR"),
                        QStringLiteral("batch form: write each photo's result into DIR (made "
                                       "when missing)")}
          << OptionText{QStringLiteral("--suffix TEXT"),
                        QStringLiteral("batch form: added to each photo's name (default "
                                       "\"-blurred\": IMG_1.jpg becomes IMG_1-blurred.jpg)")}
          << OptionText{QStringLiteral("--format F"),
                        QStringLiteral("batch form: jpg, jpeg, tif, tiff, bmp, gif or png "
                                       "(default: the photo's own format, told by its content "
                                       "when its name has no photo's extension; JPEG for "
                                       "others)")}
          << OptionText{QStringLiteral("--overwrite"),
                        QStringLiteral("batch form: replace outputs that already exist (they "
                                       "are kept otherwise)")}
          << OptionText{QStringLiteral("--jobs N"),
                        QStringLiteral("batch form: photos in work at once (default: chosen "
                                       "from the cores and the memory)")}
          << OptionText{QStringLiteral("--files-from FILE"),
                        QStringLiteral("batch form: the photos listed in FILE as well, one a "
                                       "line (\"-\": standard input), so that any number of "
                                       "them can be handed over")}
          << OptionText{QStringLiteral("-0, --null"),
                        QStringLiteral("batch form: the names of --files-from end with a NUL "
                                       "byte, as find -print0 writes them, so they may hold line "
                                       "breaks")}
          << OptionText{QStringLiteral("--shard I/N"),
                        QStringLiteral("batch form: render only share I (1 to N) of the photos. "
                                       "A photo falls in the same share whatever the order of "
                                       "the list or the machine, so N tasks given the same list "
                                       "render each photo once")}
          << OptionText{QStringLiteral("--status FILE"),
                        QStringLiteral("batch form: write a JSON object a line into FILE (\"-\": "
                                       "standard output) for each photo as it ends: input, "
                                       "output, status (written, kept or failed), reason, "
                                       "milliseconds, the output's bytes and, with --detect, "
                                       "the faces found")}
          << OptionText{QStringLiteral("--version"), QStringLiteral("show the version")}
          << OptionText{QStringLiteral("-h, --help"), QStringLiteral("show this text")};
    return texts;
}

// Words wrapped at `width`, every line after the first indented by `indent`.
QString wrapped(const QString &text, int indent, int width)
{
    // The first line gets no indent because the caller has already filled it up to column
    // `indent`. Runs of spaces in the text collapse to one.
    QString result;
    int column = indent;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // `column > indent` means the line already holds a word. With width 80 and column 75, a
        // four-letter word ends exactly at 80 and stays, while a five-letter one would reach 81
        // and moves down. A word too long for any line is placed alone and overruns, without
        // leaving an empty line before it.
        if (column > indent && column + 1 + word.size() > width) {
            result += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (column > indent) {
            result += QLatin1Char(' ');
            ++column;
        }
        result += word;
        column += int(word.size());
    }
    return result;
}

std::optional<float> parseNumber(const QString &text)
{
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the user's language, so a script
    // behaves the same on every machine.
    const float value = QLocale::c().toFloat(text.trimmed(), &ok);
    // "nan" and "inf" convert successfully, so they need their own test. A NaN would pass the
    // callers' range checks, since comparing it with either bound is false.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

constexpr int maximumJobs = 256;

} // namespace

// Each call makes a new record, so changing one does not affect these options or an earlier
// record. The values are taken as they are; their ranges were checked in parse().
std::shared_ptr<CoreFilterObject> RenderOptions::settings() const
{
    auto record = std::make_shared<CoreFilterObject>();
    record->setStrPresetTitle(QString());
    // `effects` holds an entry for each offered row after a full parse. In a RenderOptions that
    // did not go through one it is empty, and those fields keep what the record starts with.
    for (const EffectValue &effect : effects)
        SliderTable::captureInto(*record, effect.row->id, effect.value);
    record->setColorVignette(vignetteColor);
    record->setIsHaloFreeOn(haloFree);
    record->setRedactionStyle(style);
    record->setFillColor(fillColor);
    record->setPixelCell(cell);
    return record;
}

namespace RenderOptionsParser {

// The text must come without surrounding spaces; parse() trims it before calling. A returned
// colour has an alpha of 255.
std::optional<QColor> parseColor(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // Exactly six digits are accepted. "#fff" fails here and is then turned away by the name list,
    // although QColor itself could read it.
    if (hex.match(text).hasMatch())
        return QColor::fromString(text);
    // Only the names themselves: QColor also reads "#rgb", "#aarrggbb" and other forms.
    static const QStringList names = QColor::colorNames();
    if (!names.contains(text, Qt::CaseInsensitive))
        return std::nullopt;
    const QColor color = QColor::fromString(text.toLower());
    // "transparent" is among colorNames() and so passes the list, but its alpha is 0.
    if (!color.isValid() || color.alpha() != 255)
        return std::nullopt; // "transparent"
    return color;
}

QString optionsHelp()
{
    // The column where descriptions start; the names before it and the wrapped lines after it both
    // align to this value.
    constexpr int column = 20;
    QString help;
    for (const OptionText &text : optionTexts()) {
        QString line = QStringLiteral("  ") + text.names;
        // The line holds two leading spaces and needs two more as a gap, so names of up to 16
        // characters share a line with their description. "--output-dir DIR" has 16 and just fits
        // (18 + 2 = 20); "--vignette-color C" has 18, so its description starts on the next line.
        if (line.size() + 2 > column)
            line += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        else
            line = line.leftJustified(column);
        // Both branches leave the text at column 20, which is what wrapped() assumes for its first
        // line.
        help += line + wrapped(text.description, column, 80) + QLatin1Char('\n');
    }
    return help;
}

// Checks run in a fixed order: the effect values, the options shared by both forms, then the form
// itself with its file names, and last the options of the batch form. Only the first problem is
// reported, and the partly filled options are dropped with it.
std::variant<RenderOptions, QString> parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // A word after a single dash is read as a run of one-letter options, so "-0h" means "-0 -h"
    // and long names need two dashes.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // The descriptions stay empty here and below because the help text comes from optionTexts(),
    // not from the parser.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    const QCommandLineOption mask(QStringLiteral("mask"), QString(), QStringLiteral("MASK"));
    const QCommandLineOption maskDir(QStringLiteral("mask-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption quality(QStringLiteral("quality"), QString(), QStringLiteral("Q"));
    const QCommandLineOption outputDir(QStringLiteral("output-dir"), QString(),
                                       QStringLiteral("DIR"));
    const QCommandLineOption suffix(QStringLiteral("suffix"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("F"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"), QString());
    const QCommandLineOption jobs(QStringLiteral("jobs"), QString(), QStringLiteral("N"));
    const QCommandLineOption strip(QStringLiteral("strip"), QString(), QStringLiteral("WHAT"));
    const QCommandLineOption vignetteColor(QStringLiteral("vignette-color"), QString(),
                                           QStringLiteral("C"));
    const QCommandLineOption haloFree(QStringLiteral("halo-free"), QString());
    const QCommandLineOption keepPeople(QStringLiteral("keep-people"), QString());
    const QCommandLineOption detect(QStringLiteral("detect"), QString(), QStringLiteral("WHAT"));
    const QCommandLineOption detectScale(QStringLiteral("detect-scale"), QString(),
                                         QStringLiteral("S"));
    const QCommandLineOption writeMask(QStringLiteral("write-mask"), QString(),
                                       QStringLiteral("DIR"));
    const QCommandLineOption style(QStringLiteral("style"), QString(), QStringLiteral("S"));
    const QCommandLineOption fillColor(QStringLiteral("fill-color"), QString(),
                                       QStringLiteral("C"));
    const QCommandLineOption cell(QStringLiteral("cell"), QString(), QStringLiteral("N"));
    const QCommandLineOption filesFrom(QStringLiteral("files-from"), QString(),
                                       QStringLiteral("FILE"));
    // The long name has to stay last: the batch-only check below builds its message from
    // names().last().
    const QCommandLineOption nullSeparated({QStringLiteral("0"), QStringLiteral("null")},
                                           QString());
    const QCommandLineOption shard(QStringLiteral("shard"), QString(), QStringLiteral("I/N"));
    const QCommandLineOption status(QStringLiteral("status"), QString(), QStringLiteral("FILE"));
    parser.addOptions({help,      version,    mask,      maskDir,       quality,   outputDir,
                       suffix,    format,     overwrite, jobs,          strip,     vignetteColor,
                       haloFree,  keepPeople, detect,    detectScale,   writeMask, style,
                       fillColor, cell,       filesFrom, nullSeparated, shard,     status});
    // Each option is kept beside its row, so that the loop after parsing has the range and default
    // at hand for checking the value.
    QList<std::pair<const SliderTable::Row *, QCommandLineOption>> effectOptions;
    for (const SliderTable::Row &row : SliderTable::rows) {
        if (!offered(row))
            continue;
        effectOptions.append(
            {&row, QCommandLineOption(QLatin1String(row.option), QString(), QStringLiteral("N"))});
        parser.addOption(effectOptions.last().second);
    }

    // QCommandLineParser skips the first entry as the program's name; without one in front, the
    // first real argument would be lost. parse() returns false for an unknown option or a missing
    // value, where process() would end the program.
    if (!parser.parse(QStringList{QStringLiteral("brushveil")} + arguments))
        return parser.errorText();

    RenderOptions options;
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    // Returning here lets --help work without any photo names. The other fields are still at their
    // defaults and `effects` is empty, so a caller has to look at these two flags before using the
    // rest.
    if (options.help || options.version)
        return options;

    // Options left out are stored too, at their default, so settings() needs no knowledge of what
    // was typed. If an option is repeated, value() gives the last one.
    for (const auto &[row, option] : effectOptions) {
        float value = defaultValue(*row);
        if (parser.isSet(option)) {
            const QString text = parser.value(option);
            const std::optional<float> given = parseNumber(text);
            if (!given)
                return QStringLiteral("--%1 needs a number, not \"%2\"")
                    .arg(QLatin1String(row->option), text);
            // Both ends of the range are allowed.
            if (*given < row->minimum || *given > row->maximum)
                return QStringLiteral("--%1 must lie between %2 and %3, not %4")
                    .arg(QLatin1String(row->option), number(row->minimum), number(row->maximum),
                         text);
            value = *given;
        }
        // Only the row's address is stored, so the table has to outlive the options.
        options.effects.push_back({row, value});
    }
    if (parser.isSet(vignetteColor)) {
        const QString text = parser.value(vignetteColor);
        const std::optional<QColor> color = parseColor(text.trimmed());
        if (!color)
            return QStringLiteral("--vignette-color takes a colour name or #rrggbb, not \"%1\"")
                .arg(text);
        options.vignetteColor = *color;
    }
    options.haloFree = parser.isSet(haloFree);
    if (parser.isSet(style)) {
        const QString text = parser.value(style);
        // The position in this list is the number stored: blur 0, fill 1, pixelate 2. The order
        // therefore has to follow RedactionStyle::Style.
        const QStringList names{QStringLiteral("blur"), QStringLiteral("fill"),
                                QStringLiteral("pixelate")};
        const qsizetype index = names.indexOf(text.trimmed().toLower());
        if (index < 0)
            return QStringLiteral("--style takes blur, fill or pixelate, not \"%1\"").arg(text);
        options.style = int32_t(index);
    }
    if (parser.isSet(fillColor)) {
        const QString text = parser.value(fillColor);
        const std::optional<QColor> color = parseColor(text.trimmed());
        if (!color)
            return QStringLiteral("--fill-color takes a colour name or #rrggbb, not \"%1\"")
                .arg(text);
        options.fillColor = *color;
    }
    if (parser.isSet(cell)) {
        const QString text = parser.value(cell);
        const std::optional<float> given = parseNumber(text);
        if (!given)
            return QStringLiteral("--cell needs a number, not \"%1\"").arg(text);
        // 0 is a valid entry and equals the default, which leaves the cell size to follow the blur
        // amount.
        if (*given < 0.0f || *given > 1000.0f)
            return QStringLiteral("--cell must lie between 0 and 1000, not %1").arg(text);
        options.cell = *given;
    }
    if (parser.isSet(quality)) {
        const QString text = parser.value(quality);
        const std::optional<float> given = parseNumber(text);
        if (!given)
            return QStringLiteral("--quality needs a number, not \"%1\"").arg(text);
        if (*given < 0.0f || *given > 1.0f)
            return QStringLiteral("--quality must lie between 0.0 and 1.0, not %1").arg(text);
        options.quality = *given;
    }

    if (parser.isSet(strip)) {
        // An unknown word yields no value and is refused, so a mistyped --strip cannot quietly
        // fall back to keeping all metadata.
        const std::optional<MetadataPrivacy> privacy =
            MetadataPrivacyChoices::fromOptionName(parser.value(strip));
        if (!privacy)
            return QStringLiteral("--strip takes gps or all, not \"%1\"").arg(parser.value(strip));
        options.privacy = *privacy;
    }
    options.keepPeople = parser.isSet(keepPeople);

    // value() is empty for an option that was not given, so the paths can be read without asking
    // first. The isSet() tests then catch a name given as empty, which would otherwise look the
    // same as leaving the option out.
    options.mask = parser.value(mask);
    options.maskDir = parser.value(maskDir);
    if (parser.isSet(mask) && options.mask.isEmpty())
        return QStringLiteral("--mask needs a file name");
    if (parser.isSet(maskDir) && options.maskDir.isEmpty())
        return QStringLiteral("--mask-dir needs a folder name");
    if (!options.mask.isEmpty() && !options.maskDir.isEmpty())
        return QStringLiteral("--mask and --mask-dir exclude each other");
    if (parser.isSet(detect)) {
        // The word is compared exactly: unlike --style, neither case nor spaces are evened out, so
        // "Faces" is refused.
        if (parser.value(detect) != QLatin1String("faces"))
            return QStringLiteral("--detect takes faces, not \"%1\"").arg(parser.value(detect));
        options.detectFaces = true;
    }
    if (parser.isSet(detectScale)) {
        // This relies on detectFaces, so it must come after the --detect block. The order in which
        // the user typed the two options does not matter.
        if (!options.detectFaces)
            return QStringLiteral("--detect-scale needs --detect faces");
        const QString text = parser.value(detectScale);
        const std::optional<float> given = parseNumber(text);
        if (!given)
            return QStringLiteral("--detect-scale needs a number, not \"%1\"").arg(text);
        // The user's text is filled in last, so a "%1" inside it cannot be taken for a
        // placeholder. The number passes through float before it lands in the double field: 1.3
        // arrives as about 1.29999995.
        if (*given < FaceRegions::minimumGrowth || *given > FaceRegions::maximumGrowth)
            return QStringLiteral("--detect-scale must lie between %1 and %2, not %3")
                .arg(FaceRegions::minimumGrowth)
                .arg(FaceRegions::maximumGrowth)
                .arg(text);
        options.detectScale = *given;
    }
    options.writeMaskDir = parser.value(writeMask);
    if (parser.isSet(writeMask) && options.writeMaskDir.isEmpty())
        return QStringLiteral("--write-mask needs a folder name");
    options.overwrite = parser.isSet(overwrite);
    // The output folder alone decides which form is meant, so it has to be stored before isBatch()
    // is asked below. An empty name is refused, as it would otherwise select the single form.
    options.outputDir = parser.value(outputDir);
    if (parser.isSet(outputDir) && options.outputDir.isEmpty())
        return QStringLiteral("--output-dir needs a folder name");

    const QStringList positional = parser.positionalArguments();
    if (!options.isBatch()) {
        // These are refused rather than ignored in the single form. --overwrite is not among them,
        // so it is accepted there as well, where the text of --write-mask gives it a meaning.
        for (const QCommandLineOption *batchOnly :
             {&suffix, &format, &maskDir, &jobs, &filesFrom, &nullSeparated, &shard, &status}) {
            if (parser.isSet(*batchOnly))
                return QStringLiteral("--%1 needs --output-dir").arg(batchOnly->names().last());
        }
        // The single form takes exactly two names, so a shell pattern that expands to more photos
        // ends in this message, which points to --output-dir.
        if (positional.size() != 2)
            return QStringLiteral("expected INPUT and OUTPUT, got %1 file name(s) (several "
                                  "photos need --output-dir DIR)")
                .arg(positional.size());
        // The single form is complete here; what follows applies to the batch form only.
        options.inputs = {positional.at(0)};
        options.output = positional.at(1);
        return options;
    }

    options.filesFrom = parser.value(filesFrom);
    if (parser.isSet(filesFrom) && options.filesFrom.isEmpty())
        return QStringLiteral("--files-from needs a file name (\"-\": standard input)");
    options.nullSeparated = parser.isSet(nullSeparated);
    if (options.nullSeparated && options.filesFrom.isEmpty())
        return QStringLiteral("--null needs --files-from");
    // Either source of photos is enough. The list is only named here, not read, so an empty one
    // goes unnoticed at this point.
    if (positional.isEmpty() && options.filesFrom.isEmpty())
        return QStringLiteral("expected one or more photos with --output-dir (or --files-from)");
    // Holds just the names typed on the command line; those in the --files-from list are not added
    // here.
    options.inputs = positional;
    if (parser.isSet(shard)) {
        // At most seven digits a side keeps both numbers within an int, so toInt() cannot
        // overflow.
        static const QRegularExpression form(QStringLiteral("^(\\d{1,7})/(\\d{1,7})$"));
        const QRegularExpressionMatch match = form.match(parser.value(shard));
        const int index = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int count = match.hasMatch() ? match.captured(2).toInt() : 0;
        // Text of another shape left both numbers at 0 and fails the first test. "3/8" passes,
        // while "0/4" and "5/4" do not. An accepted index is at least 1, which leaves 0 free to
        // mean that no share was chosen.
        if (index < 1 || index > count)
            return QStringLiteral("--shard takes I/N with I from 1 to N, not \"%1\"")
                .arg(parser.value(shard));
        options.shardIndex = index;
        options.shardCount = count;
    }
    options.statusPath = parser.value(status);
    if (parser.isSet(status) && options.statusPath.isEmpty())
        return QStringLiteral("--status needs a file name (\"-\": standard output)");
    if (parser.isSet(suffix)) {
        options.suffix = parser.value(suffix);
        // A slash would turn part of the output's name into a folder. An empty suffix is accepted.
        if (options.suffix.contains(QLatin1Char('/')))
            return QStringLiteral("--suffix cannot hold a \"/\"");
    }
    if (parser.isSet(format)) {
        // ".JPG" and "jpg" both end up as "jpg". The spelling is kept beside the format because
        // several extensions, such as jpg and jpeg, name the same one.
        options.formatExtension = parser.value(format).toLower();
        if (options.formatExtension.startsWith(QLatin1Char('.')))
            options.formatExtension.remove(0, 1);
        // The lookup expects a path, so the extension is hung on a dummy name: "jpg" is looked up
        // as "x.jpg".
        options.format =
            ImageFileFormats::formatForPath(QStringLiteral("x.") + options.formatExtension);
        if (!options.format)
            return QStringLiteral("unknown output format \"%1\" (use jpg, jpeg, tif, tiff, bmp, "
                                  "gif or png)")
                .arg(parser.value(format));
    }
    if (parser.isSet(jobs)) {
        bool ok = false;
        options.jobs = parser.value(jobs).toInt(&ok);
        // toInt() refuses "4.5" and "abc". The 0 that stands for an automatic choice cannot be
        // typed; it is reached only by leaving the option out.
        if (!ok || options.jobs < 1 || options.jobs > maximumJobs)
            return QStringLiteral("--jobs needs a whole number from 1 to %1, not \"%2\"")
                .arg(maximumJobs)
                .arg(parser.value(jobs));
    }
    return options;
}

// Gives code outside this file the same layout as the options help. The first line comes back
// without an indent, so the caller has to have written `indent` columns before it.
QString wrappedText(const QString &text, int indent, int width)
{
    return wrapped(text, indent, width);
}

} // namespace RenderOptionsParser
