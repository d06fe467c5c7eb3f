#pragma once

#include <QString>

// What a camera and a photo manager leave in a photo, for the benchmarks that carry metadata:
// EXIF with the usual camera, exposure and GPS entries and a thumbnail, XMP, IPTC keywords and
// an sRGB ICC profile. Added to the JPEG at `path` in place; false when it cannot be.
bool addCameraMetadata(const QString &path);
