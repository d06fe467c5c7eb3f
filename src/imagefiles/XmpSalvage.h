#pragma once

#include <exiv2/exiv2.hpp>
#include <string>

// An XMP packet the parser refuses whole (a property stated twice, one malformed property) read
// property by property, so that one bad property costs only itself. Each top-level property
// of each rdf:Description (an element or an attribute) is parsed on its own with every
// namespace the packet declares; where a property comes twice, the first is kept.
namespace XmpSalvage {

struct Salvaged
{
    Exiv2::XmpData xmp;
    int kept = 0;    // properties read
    int dropped = 0; // properties left out: repeated, or refused by the parser
};

Salvaged propertyByProperty(const std::string &packet);

} // namespace XmpSalvage
