#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <array>
#include <functional>

struct EngageLinks;

// The applications the recommendations window offers, one at a time: free photo tools of the
// desktop that go well with BrushVeil, and BrushVeil itself.
namespace RecommendedApps {

struct SourceRow
{
    const char *imageName; // logo in the resource folder "images"
    const char *appName;   // display name; also the key of its links and the installed test
    const char *descKey;   // language key of the text after the name
    int helpTag;           // the Help menu item that opens its page, or -1
};

inline constexpr std::array<SourceRow, 8> sourceTable{{
    {"app-gimp", "GIMP", "DESC_GIMP", 1},
    {"app-darktable", "darktable", "DESC_DARKTABLE", 3},
    {"app-shotwell", "Shotwell", "DESC_SHOTWELL", 4},
    {"app-digikam", "digiKam", "DESC_DIGIKAM", 5},
    {"app-metadatacleaner", "Metadata Cleaner", "DESC_METADATA_CLEANER", 6},
    {"app-curtail", "Curtail", "DESC_CURTAIL", 7},
    {"app-hugin", "Hugin", "DESC_HUGIN", -1},
    {"app-brushveil", "BrushVeil", "DESC_BRUSHVEIL", -1},
}};

// The row whose Help menu tag is `tag`, or nullptr.
const SourceRow *rowForHelpTag(int tag);

// The list's dictionaries ("imageName", "appName", "url", "Desc") in the table's order, without
// the rows `isInstalled` says yes to for the row's name or one of its desktop entry names. "Desc"
// is "<name> %@" filled with the description's text, which `textForKey` gives.
QList<QVariantMap> buildList(const EngageLinks &links,
                             const std::function<QString(const QString &key)> &textForKey,
                             const std::function<bool(const QString &name)> &isInstalled);

} // namespace RecommendedApps
