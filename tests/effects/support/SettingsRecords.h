#pragma once

#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"

#include <memory>

// The record the panel starts from, at `blur`, with one more control moved when `field` names
// one.
inline std::shared_ptr<CoreFilterObject>
recordWith(float blur, SliderTable::Field field = SliderTable::Field::None, float value = 0)
{
    auto record = SliderTable::recordAtStart();
    record->setBlurAmount(blur);
    if (field != SliderTable::Field::None)
        SliderTable::captureInto(*record, field, value);
    return record;
}
