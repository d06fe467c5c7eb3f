#pragma once

#include <QByteArray>
#include <QString>

class QColorSpace;

// The colour profile a written file carries, made anew from what defines the colour of the
// source's profile (header class and colour space, white and black points, primaries, tone
// curves, the A2B/B2A tables, adaptation) and a description and copyright cut to a short text.
// Private, unknown and descriptive tags and the header's free fields never reach the written
// file, so a profile carries colour and nothing else. Every encoder and the metadata transfer
// write the profile through here.
namespace IccRebuild {

// Descriptions and copyrights longer than this are cut.
inline constexpr int kMaxTextCharacters = 64;

struct Rebuilt
{
    QByteArray profile; // empty when the source could not be rebuilt
    QString failure;    // why not ("not an RGB or grey profile"), empty on success
    explicit operator bool() const { return !profile.isEmpty(); }
};

Rebuilt rebuild(const QByteArray &source);

// The profile an encoder embeds for pixels in `colorSpace`: rebuilt, or nothing when the colour
// space is invalid or its profile cannot be rebuilt.
QByteArray forColorSpace(const QColorSpace &colorSpace);

} // namespace IccRebuild
