#pragma once

// The metadata blocks exiv2 parsed from a source, kept for writing them into an export. Seen
// only by the two classes that speak exiv2 (Exiv2Metadata, MetadataTransfer).
#include <QByteArray>
#include <exiv2/exiv2.hpp>

struct Exiv2Blocks
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    QByteArray icc;
};
