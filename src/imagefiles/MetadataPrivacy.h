#pragma once

#include <QString>
#include <optional>

// How much of the source's metadata an export carries over. The colour profile always stays,
// since it describes the pixels, and so does the orientation entry, which says how to show them.
enum class MetadataPrivacy
{
    KeepAll,                   // everything the writer carries over
    RemoveLocation,            // GPS entries and the location fields of XMP and IPTC
    KeepOrientationAndProfile, // nothing else
};

namespace MetadataPrivacyChoices {

// The command line's names: "gps" removes the location, "all" everything but orientation and
// colour profile. Keeping all is the default and has no name.
std::optional<MetadataPrivacy> fromOptionName(const QString &name);
QString optionName(MetadataPrivacy privacy);

} // namespace MetadataPrivacyChoices
