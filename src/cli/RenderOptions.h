#pragma once

#include "detect/FaceRegions.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/MetadataPrivacy.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class CoreFilterObject;
namespace SliderTable {
struct Row;
}

// What `brushveil render` was asked to do. The effect options come from the slider table: each
// row with an option name and a record field is an option in the slider's own units and range,
// and an option left out takes the slider's reset value.
struct RenderOptions
{
    struct EffectValue
    {
        const SliderTable::Row *row;
        float value;
    };

    QStringList inputs; // the photos (one in the single form)
    QString output;     // single form: the file to write
    QString outputDir;  // batch form: where the outputs go
    QString suffix = QStringLiteral("-blurred");
    std::optional<ImageFileFormat> format; // batch form: --format; none: the input's own
    QString formatExtension;               // the extension --format was given as
    QString mask;                          // one mask for every photo
    QString maskDir;                       // a mask per photo, found by name
    bool overwrite = false;
    int jobs = 0;               // photos in flight; 0: chosen from the cores
    QString filesFrom;          // --files-from: more photos, listed in a file ("-": standard input)
    bool nullSeparated = false; // -0: the list's names end with NUL instead of a line break
    int shardIndex = 0;         // --shard I/N: only the photos of share I (1 to N); 0: all
    int shardCount = 0;
    QString
        statusPath; // --status: a JSON object a line per photo as it ends ("-": standard output)
    float quality = 0.9f;
    MetadataPrivacy privacy = MetadataPrivacy::KeepAll; // --strip
    bool keepPeople = false;          // --keep-people: face regions and names stay though painted
    std::vector<EffectValue> effects; // every table option, given or at its reset value
    QColor vignetteColor = QColor(0, 0, 0); // --vignette-color: where the vignette moves toward
    bool haloFree = false;                  // --halo-free
    bool detectFaces = false;               // --detect faces: found faces join the mask
    double detectScale = FaceRegions::defaultGrowth; // --detect-scale: ellipse to box
    QString writeMaskDir;               // --write-mask: each photo's final mask goes there
    int32_t style = 0;                  // --style: RedactionStyle::Style
    QColor fillColor = QColor(0, 0, 0); // --fill-color
    float cell = 0.0f;                  // --cell; 0: follows the blur amount
    bool help = false;
    bool version = false;

    bool isBatch() const { return !outputDir.isEmpty(); }
    // The captured settings, as the editor captures its sliders.
    std::shared_ptr<CoreFilterObject> settings() const;
};

namespace RenderOptionsParser {

// `arguments` are those after "render". A message for the user when they are not usable.
std::variant<RenderOptions, QString> parse(const QStringList &arguments);

// The options part of the help text, with each table option's range and default.
QString optionsHelp();

// A colour as --vignette-color takes it: "#rrggbb" or a colour name (the SVG names, any
// letter case), opaque; std::nullopt for anything else.
std::optional<QColor> parseColor(const QString &text);

// Words wrapped at `width` as the help lays them out, lines after the first indented by `indent`.
QString wrappedText(const QString &text, int indent, int width);

} // namespace RenderOptionsParser
