#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

class CoreFilterObject;

// Every slider of the settings panel, declared once: its range, the value it starts with, the
// value a group reset gives it (none: never reset), its reset group, how it reacts, its
// command-line option and whether the record keeps it. The record holds one number per row, so
// a new setting is its name in Slider, its row here and the step that reads it.
namespace SliderTable {

enum class Group
{
    Brush = 0,
    Background = 1,
    None = 2,
    InFocus = 3
};

enum class Action
{
    BrushDiameter, // hadleSliderBrushDiameter
    BrushHardness, // hadleSliderBrushHardness
    BlurAmount,    // sliderBlurAmountValueChange: a queued preview
    BlurRegion,    // handleSliderBlurRegion: texts, then a preview at once
    InFocusRegion, // handleSliderInFocusRegion
    BrushSizeAuto, // handleSliderBrushSizeAutoMode
};

// What a typed value does (changeSliderValuesAfterTextEdit).
enum class TypedValue
{
    MovesSliderNoPreview,
    MovesSliderAndPreviews,
    PreviewOnly
};

// The rows by name, in table order: code reaches a row, and the record a number, by this name.
enum class Slider
{
    BrushDiameter,
    BrushHardness,
    BlurAmount,
    Vignette,
    Contrast,
    Highlights,
    Saturation,
    Warmth,
    MotionBlurAmount,
    MotionRadialTwist,
    MotionLinearAngle,
    InFocusBrightness,
    InFocusSharpness,
    InFocusClarity,
    InFocusVividness,
    InFocusWarmth,
    BrushSizeAuto,
    EdgeBlurAmount,
};

struct Row
{
    Slider id;
    const char *slider;
    const char *textField;
    const char *labelKey; // language key of the row's label
    float minimum;
    float maximum;
    float initial;
    std::optional<float> reset;
    Group group;
    Action action;
    TypedValue typed;
    bool shown;         // rows that change nothing a user can see stay out of the panel
    const char *option; // the command line's option name (without "--"); nullptr: none
    bool captured;      // the panel's value is stored in the record (its number of that name)
    int decimals;       // decimals its text field shows
};

// Largest stamp is 1.62 x diameter: 150 keeps it within the 255-point sprite limit.
inline constexpr std::array<Row, 18> rows{{
    {Slider::BrushDiameter, "sliderBrushDiameter", "txtBrushDiameter", "BRUSH_SIZE", 1, 150, 40, 40,
     Group::Brush, Action::BrushDiameter, TypedValue::MovesSliderNoPreview, true, nullptr, false,
     0},
    {Slider::BrushHardness, "sliderBrushHardness", "txtBrushHardness", "BRUSH_HARDNESS", 0, 100, 0,
     0, Group::Brush, Action::BrushHardness, TypedValue::MovesSliderNoPreview, true, nullptr, false,
     0},
    {Slider::BlurAmount, "sliderBlurAmount", "txtBlurAmount", "BLUR", 0, 100, 60, 60,
     Group::Background, Action::BlurAmount, TypedValue::MovesSliderAndPreviews, true, "blur", true,
     0},
    {Slider::Vignette, "sliderVignette", "txtVignette", "VIGNETTE", 0, 1, 0, std::nullopt,
     Group::None, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "vignette", true,
     2},
    {Slider::Contrast, "sliderContrast", "txtContrast", "CONTRAST", -100, 100, 0, 0,
     Group::Background, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "contrast",
     true, 0},
    {Slider::Highlights, "sliderHighlights", "txtHighlights", "HIGHLIGHTS", 0, 100, 100, 100,
     Group::Background, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "highlights",
     true, 0},
    {Slider::Saturation, "sliderSaturation", "txtSaturation", "SATURATION", 0, 100, 50, 50,
     Group::Background, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "saturation",
     true, 0},
    {Slider::Warmth, "sliderWarmth", "txtWarmth", "WARMTH", -100, 100, 0, 0, Group::Background,
     Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "warmth", true, 0},
    {Slider::MotionBlurAmount, "sliderMotionBlurAmount", "txtMotionBlurAmount", "MOTION_BLUR", 0,
     100, 0, std::nullopt, Group::None, Action::BlurRegion, TypedValue::MovesSliderAndPreviews,
     true, "motion", true, 0},
    {Slider::MotionRadialTwist, "sliderMotionRadialTwist", "txtMotionRadialTwist", "MOTION_TWIST",
     -180, 180, 0, std::nullopt, Group::None, Action::BlurRegion,
     TypedValue::MovesSliderAndPreviews, false, nullptr, false, 0},
    {Slider::MotionLinearAngle, "sliderMotionLinearAngle", "txtMotionLinearAngle", "MOTION_ANGLE",
     0, 360, 0, std::nullopt, Group::None, Action::BlurRegion, TypedValue::MovesSliderAndPreviews,
     true, "motion-angle", true, 0},
    {Slider::InFocusBrightness, "sliderInFocusBrightness", "txtInFocusBrightness", "BRIGHTNESS",
     -100, 100, 0, 0, Group::InFocus, Action::InFocusRegion, TypedValue::MovesSliderAndPreviews,
     true, "brightness", true, 0},
    {Slider::InFocusSharpness, "sliderInFocusSharpness", "txtInFocusSharpness", "SHARPNESS", 0, 100,
     0, 0, Group::InFocus, Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true,
     "sharpness", true, 0},
    {Slider::InFocusClarity, "sliderInFocusClarity", "txtInFocusClarity", "CLARITY", 0, 100, 0, 0,
     Group::InFocus, Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true, "clarity",
     true, 0},
    {Slider::InFocusVividness, "sliderInFocusVividness", "txtInFocusVividness", "VIVIDNESS", 0, 100,
     50, 50, Group::InFocus, Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true,
     "vividness", true, 0},
    {Slider::InFocusWarmth, "sliderInFocusWarmth", "txtInFocusWarmth", "WARMTH", -100, 100, 0, 0,
     Group::InFocus, Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true,
     "focus-warmth", true, 0},
    {Slider::BrushSizeAuto, "sliderBrushSizeAuto", "txtBrushSizeAuto", "BRUSH_SIZE", 1, 150, 40,
     std::nullopt, Group::None, Action::BrushSizeAuto, TypedValue::PreviewOnly, false, nullptr,
     false, 0},
    {Slider::EdgeBlurAmount, "sliderEdgeBlurAmount", "txtEdgeBlurAmount", "EDGE_BLUR", 0, 100, 0,
     std::nullopt, Group::None, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true,
     "edge-blur", true, 0},
}};

constexpr const Row &row(Slider slider)
{
    return rows[std::size_t(slider)];
}

constexpr Slider sliderAt(std::size_t index)
{
    return Slider(index);
}

constexpr bool rowsInNameOrder()
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != Slider(i))
            return false;
    }
    return true;
}
// A row added, removed or moved must be named in the same place of Slider.
static_assert(rowsInNameOrder());

// The row of a command-line option name; nullptr when no row has it.
const Row *rowForOption(const char *option);

// Stores `value` as the slider's number of the record when its row is captured.
void captureInto(CoreFilterObject &record, Slider slider, float value);
// The slider's number in the record when its row is captured (nothing when absent).
std::optional<float> valueIn(const CoreFilterObject &record, Slider slider);

// A record as a capture with every slider at its starting position makes it: each
// control at its neutral value but the blur (60), so that the composition changes nothing
// but what the blur and the mask do. The starting point of every record not captured from
// the panel (the command line, tests, benchmarks).
std::shared_ptr<CoreFilterObject> recordAtStart();

} // namespace SliderTable
