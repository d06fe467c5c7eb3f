#pragma once

#include <array>

// Which text of the editing screen's controls comes from which key, in the order the screen
// applies them. The screen applies them at set-up and again after every language switch.
namespace ScreenTexts {

enum class Property
{
    Text,
    ToolTip,
    Title
};

struct Entry
{
    const char *outlet;
    Property property;
    const char *key;
};

inline constexpr std::array<Entry, 24> entries{{
    {"txtAddPhoto", Property::Text, "DRAG_DROP_IMAGE"},
    {"btnPaint", Property::ToolTip, "PAINT"},
    {"btnEraser", Property::ToolTip, "ERASE"},
    {"lblBlur", Property::Text, "BLUR"},
    {"lblBrushSize", Property::Text, "BRUSH_SIZE"},
    {"lblBrushHardness", Property::Text, "BRUSH_HARDNESS"},
    {"lblFormat", Property::Text, "FORMAT"},
    {"lblQuality", Property::Text, "QUALITY"},
    {"lblhigh", Property::Text, "HIGH"},
    {"lblLow", Property::Text, "LOW"},
    {"lblDemoMsg", Property::Text, "ID_ALERT_DEMO_MSG"},
    {"btnAddPhoto", Property::ToolTip, "ADD_IMAGE"},
    {"btnExport", Property::ToolTip, "SAVE"},
    {"btnShareService", Property::ToolTip, "SHARE"},
    {"lblSaveChangeHeader", Property::Text, "ALERT_SAVE_CHANGES_TITLE"},
    {"lblSaveChangeMsg", Property::Text, "ALERT_SAVE_CHANGES_MSG"},
    {"btnDontSave", Property::Title, "DONT_SAVE"},
    {"btnCancel", Property::Title, "CANCEL"},
    {"btnSave", Property::Title, "SAVE"},
    {"btnRateUs", Property::Title, "RATEUS_TITLE"},
    {"lblRateusTitle", Property::Text, "RATEUS_TITLE"},
    {"lblRateusMsg", Property::Text, "RATEUS_MSG"},
    {"btnYesOnRateus", Property::Title, "YES"},
    {"btnNoOnRateus", Property::Title, "NO"},
}};

} // namespace ScreenTexts
