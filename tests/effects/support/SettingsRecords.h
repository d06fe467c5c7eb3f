#pragma once

#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"

#include <memory>

// No slider: a table row's place that names none.
constexpr int kNoSlider = -1;

// The record the panel starts from, at `blur`, with one more slider's value when `slider` names
// one.
inline std::shared_ptr<CoreFilterObject> recordWith(float blur, int slider = kNoSlider,
                                                    float value = 0)
{
    auto record = SliderTable::recordAtStart();
    record->setBlurAmount(blur);
    if (slider != kNoSlider)
        SliderTable::captureInto(*record, SliderTable::Slider(slider), value);
    return record;
}
