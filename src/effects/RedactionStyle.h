#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>

class CoreFilterObject;

// How the painted region is hidden. The blur can be undone by a machine for small text and for
// known faces (an attacker renders every candidate and keeps the best match); a fill carries
// nothing of the content, and the pixelation's cells carry fresh noise strong enough to hide it.
namespace RedactionStyle {

enum class Style : int32_t
{
    Blur = 0,
    Fill = 1,
    Pixelate = 2,
};

// The record's style; absent, no record or an unknown value reads as the blur.
Style styleOf(const std::shared_ptr<const CoreFilterObject> &settings);

// The fill colour, opaque: a translucent fill would let the content through. Black when absent.
QRgb fillColour(const std::shared_ptr<const CoreFilterObject> &settings);

// Where a soft edge covers at least half, the fill and the pixelation are complete, so no
// partial original is left inside the region; weaker coverage still mixes. The blur mixes by
// coverage everywhere.
bool completesCoverage(Style style);
inline uint32_t completedWeight(uint32_t weight)
{
    return weight >= 128 ? 255 : weight;
}
// The blend mask with that rule for the record's style (the mask itself for the blur). A
// completed mask is a grey plane of the mask's size holding its stored green component.
QImage completedMask(const QImage &mask, const std::shared_ptr<const CoreFilterObject> &settings);

// The fill layer: `size` pixels of the colour, RGB32.
QImage filled(QSize size, QRgb colour);

} // namespace RedactionStyle
