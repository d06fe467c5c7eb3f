#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

class CoreFilterObject;

// Every slider of the settings panel, declared once: its range, the value it starts with, the
// value a group reset gives it (none: never reset), its reset group, and how it reacts.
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

// The settings-record field a slider is captured into (None: the slider is not captured).
enum class Field
{
    None,
    BlurAmount,
    VignetteAmount,
    ContrastAmount,
    HighlightsAmount,
    SaturationAmount,
    WarmthAmount,
    MotionBlurAmount,
    MotionLinearAngle,
    InFocusBrightness,
    InFocusSharpness,
    InFocusClarity,
    InFocusVividness,
    InFocusWarmth,
    EdgeBlurAmount,
};

struct Row
{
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
    Field field;
    int decimals; // decimals its text field shows
};

// Largest stamp is 1.62 x diameter: 150 keeps it within the 255-point sprite limit.
inline constexpr std::array<Row, 18> rows{{
    {"sliderBrushDiameter", "txtBrushDiameter", "BRUSH_SIZE", 1, 150, 40, 40, Group::Brush,
     Action::BrushDiameter, TypedValue::MovesSliderNoPreview, true, nullptr, Field::None, 0},
    {"sliderBrushHardness", "txtBrushHardness", "BRUSH_HARDNESS", 0, 100, 0, 0, Group::Brush,
     Action::BrushHardness, TypedValue::MovesSliderNoPreview, true, nullptr, Field::None, 0},
    {"sliderBlurAmount", "txtBlurAmount", "BLUR", 0, 100, 60, 60, Group::Background,
     Action::BlurAmount, TypedValue::MovesSliderAndPreviews, true, "blur", Field::BlurAmount, 0},
    {"sliderVignette", "txtVignette", "VIGNETTE", 0, 1, 0, std::nullopt, Group::None,
     Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "vignette",
     Field::VignetteAmount, 2},
    {"sliderContrast", "txtContrast", "CONTRAST", -100, 100, 0, 0, Group::Background,
     Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "contrast",
     Field::ContrastAmount, 0},
    {"sliderHighlights", "txtHighlights", "HIGHLIGHTS", 0, 100, 100, 100, Group::Background,
     Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "highlights",
     Field::HighlightsAmount, 0},
    {"sliderSaturation", "txtSaturation", "SATURATION", 0, 100, 50, 50, Group::Background,
     Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "saturation",
     Field::SaturationAmount, 0},
    {"sliderWarmth", "txtWarmth", "WARMTH", -100, 100, 0, 0, Group::Background, Action::BlurRegion,
     TypedValue::MovesSliderAndPreviews, true, "warmth", Field::WarmthAmount, 0},
    {"sliderMotionBlurAmount", "txtMotionBlurAmount", "MOTION_BLUR", 0, 100, 0, std::nullopt,
     Group::None, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "motion",
     Field::MotionBlurAmount, 0},
    {"sliderMotionRadialTwist", "txtMotionRadialTwist", "MOTION_TWIST", -180, 180, 0, std::nullopt,
     Group::None, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, false, nullptr,
     Field::None, 0},
    {"sliderMotionLinearAngle", "txtMotionLinearAngle", "MOTION_ANGLE", 0, 360, 0, std::nullopt,
     Group::None, Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "motion-angle",
     Field::MotionLinearAngle, 0},
    {"sliderInFocusBrightness", "txtInFocusBrightness", "BRIGHTNESS", -100, 100, 0, 0,
     Group::InFocus, Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true, "brightness",
     Field::InFocusBrightness, 0},
    {"sliderInFocusSharpness", "txtInFocusSharpness", "SHARPNESS", 0, 100, 0, 0, Group::InFocus,
     Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true, "sharpness",
     Field::InFocusSharpness, 0},
    {"sliderInFocusClarity", "txtInFocusClarity", "CLARITY", 0, 100, 0, 0, Group::InFocus,
     Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true, "clarity",
     Field::InFocusClarity, 0},
    {"sliderInFocusVividness", "txtInFocusVividness", "VIVIDNESS", 0, 100, 50, 50, Group::InFocus,
     Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true, "vividness",
     Field::InFocusVividness, 0},
    {"sliderInFocusWarmth", "txtInFocusWarmth", "WARMTH", -100, 100, 0, 0, Group::InFocus,
     Action::InFocusRegion, TypedValue::MovesSliderAndPreviews, true, "focus-warmth",
     Field::InFocusWarmth, 0},
    {"sliderBrushSizeAuto", "txtBrushSizeAuto", "BRUSH_SIZE", 1, 150, 40, std::nullopt, Group::None,
     Action::BrushSizeAuto, TypedValue::PreviewOnly, false, nullptr, Field::None, 0},
    {"sliderEdgeBlurAmount", "txtEdgeBlurAmount", "EDGE_BLUR", 0, 100, 0, std::nullopt, Group::None,
     Action::BlurRegion, TypedValue::MovesSliderAndPreviews, true, "edge-blur",
     Field::EdgeBlurAmount, 0},
}};

// The rows by name, in table order, so that code reaches a row without spelling its slider's name.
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

constexpr const Row &row(Slider slider)
{
    return rows[std::size_t(slider)];
}

constexpr Slider sliderAt(std::size_t index)
{
    return Slider(index);
}

// A row added, removed or moved in the table must be named here in the same place.
static_assert(rows.size() == std::size_t(Slider::EdgeBlurAmount) + 1);
static_assert(std::string_view(row(Slider::BrushDiameter).slider) == "sliderBrushDiameter");
static_assert(std::string_view(row(Slider::BrushHardness).slider) == "sliderBrushHardness");
static_assert(std::string_view(row(Slider::BlurAmount).slider) == "sliderBlurAmount");
static_assert(std::string_view(row(Slider::Vignette).slider) == "sliderVignette");
static_assert(std::string_view(row(Slider::Contrast).slider) == "sliderContrast");
static_assert(std::string_view(row(Slider::Highlights).slider) == "sliderHighlights");
static_assert(std::string_view(row(Slider::Saturation).slider) == "sliderSaturation");
static_assert(std::string_view(row(Slider::Warmth).slider) == "sliderWarmth");
static_assert(std::string_view(row(Slider::MotionBlurAmount).slider) == "sliderMotionBlurAmount");
static_assert(std::string_view(row(Slider::MotionRadialTwist).slider) == "sliderMotionRadialTwist");
static_assert(std::string_view(row(Slider::MotionLinearAngle).slider) == "sliderMotionLinearAngle");
static_assert(std::string_view(row(Slider::InFocusBrightness).slider) == "sliderInFocusBrightness");
static_assert(std::string_view(row(Slider::InFocusSharpness).slider) == "sliderInFocusSharpness");
static_assert(std::string_view(row(Slider::InFocusClarity).slider) == "sliderInFocusClarity");
static_assert(std::string_view(row(Slider::InFocusVividness).slider) == "sliderInFocusVividness");
static_assert(std::string_view(row(Slider::InFocusWarmth).slider) == "sliderInFocusWarmth");
static_assert(std::string_view(row(Slider::BrushSizeAuto).slider) == "sliderBrushSizeAuto");
static_assert(std::string_view(row(Slider::EdgeBlurAmount).slider) == "sliderEdgeBlurAmount");

// The row of a command-line option name; nullptr when no row has it.
const Row *rowForOption(const char *option);

// Stores `value` in the row's field of the record (nothing for Field::None).
void captureInto(CoreFilterObject &record, Field field, float value);
// The value of the row's field in the record (nothing for Field::None or an absent number).
std::optional<float> valueIn(const CoreFilterObject &record, Field field);

// A record as a capture with every slider at its starting position makes it: each
// control at its neutral value but the blur (60), so that the composition changes nothing
// but what the blur and the mask do. The starting point of every record not captured from
// the panel (the command line, tests, benchmarks).
std::shared_ptr<CoreFilterObject> recordAtStart();

} // namespace SliderTable
