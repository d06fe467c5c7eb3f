#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <string>

// The application segments a JPEG's metadata travels in, and their place in an encoded file:
// the metadata is put in as the file is written, in parts (SafeFileWriter), so the encoded
// picture is neither parsed again nor copied. The segments are laid out the way exiv2 lays
// them out when it rewrites a file. What does not fit a segment throws std::length_error.
namespace JpegSegments {

// APP1 with "Exif\0\0" and the EXIF block (a TIFF structure).
QByteArray exif(const QByteArray &tiffStructure);
// APP1 with the standard XMP packet.
QByteArray xmp(const std::string &packet);
// APP2 segments with the ICC profile, numbered.
QByteArray icc(const QByteArray &profile);
// APP13 segments with a Photoshop resource block (the IPTC record); a cut never falls where
// `endsResource` says the first `length` bytes end a resource.
QByteArray photoshop(const QByteArray &resources,
                     const std::function<bool(qsizetype length)> &endsResource);

// `encoded` with `segments` right after its header (SOI and JFIF), and without the metadata
// segments it had (EXIF, XMP, ICC profile, Photoshop resources): the parts to write one after
// the other, each starting a segment. The parts from `encoded` are views of its bytes, which
// must outlive them. Throws std::runtime_error when `encoded` is no JPEG.
QList<QByteArray> spliced(const QByteArray &encoded, const QByteArray &segments);

} // namespace JpegSegments
