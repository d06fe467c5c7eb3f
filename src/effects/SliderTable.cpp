/*
 * Finds slider rows by command-line option and moves slider numbers into and out of a record, with
 * each row's captured flag deciding whether a number passes.
 */
#include "effects/SliderTable.h"

#include "effects/CoreFilterObject.h"

#include <cstring>

namespace SliderTable {

const Row *rowForOption(const char *option)
{
    if (!option)
        return nullptr;
    for (const Row &row : rows) {
        // Rows without an option hold nullptr, which strcmp must not be given.
        if (row.option && std::strcmp(row.option, option) == 0)
            return &row;
    }
    return nullptr;
}

void captureInto(CoreFilterObject &record, Slider slider, float value)
{
    if (row(slider).captured)
        record.setNumber(slider, value);
}

std::shared_ptr<CoreFilterObject> recordAtStart()
{
    auto record = std::make_shared<CoreFilterObject>();
    record->setStrPresetTitle(QString());
    for (const Row &row : rows)
        captureInto(*record, row.id, row.initial);
    return record;
}

std::optional<float> valueIn(const CoreFilterObject &record, Slider slider)
{
    return row(slider).captured ? record.number(slider) : std::nullopt;
}

} // namespace SliderTable
