/*
 * Links the slider table to the settings record: one switch writes a field, its mirror reads it
 * back, and the starting record is made by sending the table's initial values through the writing
 * switch. The table also serves lookups by command-line option name. A new field needs a case in
 * both switches, or it would be dropped on writing and read as absent.
 */
#include "effects/SliderTable.h"

#include "effects/CoreFilterObject.h"

#include <cstring>

namespace SliderTable {

const Row *rowForOption(const char *option)
{
    if (!option)
        return nullptr;
    // A linear scan in table order, so the first match would win if two rows shared a name.
    for (const Row &row : rows) {
        // Rows without an option hold nullptr, which strcmp must not receive. The match is exact
        // and case-sensitive: "blur" finds its row, "--blur" finds none.
        if (row.option && std::strcmp(row.option, option) == 0)
            return &row;
    }
    return nullptr;
}

void captureInto(CoreFilterObject &record, Field field, float value)
{
    // With no default label, a compiler that checks switches over enums can report an enumerator
    // left out here.
    switch (field) {
    case Field::None:
        return;
    case Field::BlurAmount:
        return record.setBlurAmount(value);
    case Field::VignetteAmount:
        return record.setVignetteAmount(value);
    case Field::ContrastAmount:
        return record.setContrastAmount(value);
    case Field::HighlightsAmount:
        return record.setHighlightsAmount(value);
    case Field::SaturationAmount:
        return record.setSaturationAmount(value);
    case Field::WarmthAmount:
        return record.setWarmthAmount(value);
    case Field::MotionBlurAmount:
        return record.setMotionBlurAmount(value);
    case Field::MotionLinearAngle:
        return record.setMotionLinearAngle(value);
    case Field::InFocusBrightness:
        return record.setInFocusBrightness(value);
    case Field::InFocusSharpness:
        return record.setInFocusSharpness(value);
    case Field::InFocusClarity:
        return record.setInFocusClarity(value);
    case Field::InFocusVividness:
        return record.setInFocusVividness(value);
    case Field::InFocusWarmth:
        return record.setInFocusWarmth(value);
    case Field::EdgeBlurAmount:
        return record.setEdgeBlurAmount(value);
    }
}

std::shared_ptr<CoreFilterObject> recordAtStart()
{
    auto record = std::make_shared<CoreFilterObject>();
    record->setStrPresetTitle(QString());
    // Takes initial rather than reset, which is absent for rows such as the vignette. Rows with
    // Field::None, like the brush sliders, leave the record as it is.
    for (const Row &row : rows)
        captureInto(*record, row.field, row.initial);
    return record;
}

std::optional<float> valueIn(const CoreFilterObject &record, Field field)
{
    switch (field) {
    case Field::None:
        return std::nullopt;
    case Field::BlurAmount:
        return record.blurAmount();
    case Field::VignetteAmount:
        return record.vignetteAmount();
    case Field::ContrastAmount:
        return record.contrastAmount();
    case Field::HighlightsAmount:
        return record.highlightsAmount();
    case Field::SaturationAmount:
        return record.saturationAmount();
    case Field::WarmthAmount:
        return record.warmthAmount();
    case Field::MotionBlurAmount:
        return record.motionBlurAmount();
    case Field::MotionLinearAngle:
        return record.motionLinearAngle();
    case Field::InFocusBrightness:
        return record.inFocusBrightness();
    case Field::InFocusSharpness:
        return record.inFocusSharpness();
    case Field::InFocusClarity:
        return record.inFocusClarity();
    case Field::InFocusVividness:
        return record.inFocusVividness();
    case Field::InFocusWarmth:
        return record.inFocusWarmth();
    case Field::EdgeBlurAmount:
        return record.edgeBlurAmount();
    }
    // Reached only when field holds a number that is no enumerator, since each case above returns.
    return std::nullopt;
}

} // namespace SliderTable
