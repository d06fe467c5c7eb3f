#pragma once

#include "effects/SliderTable.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// The effect settings carried from the settings panel to the filters. A captured record is
// not changed afterwards, so a preview or export job may read it while the main thread works.
//
// Keyed form: a JSON object with one member per coded field, named after the field.
// Numbers are JSON numbers (single-precision values survive the trip exactly), the texts are
// JSON strings, "isFavouriteOn" is a JSON boolean, and an absent field has no member. The
// byte form (archivedData) is that object as compact UTF-8 JSON. Coded keys, in this order:
// "isFavouriteOn", "dateString", "strPresetTitle", "blurAmount", "vignetteAmount",
// "contrastAmount", "highlightsAmount", "saturationAmount", "motionBlurAmount",
// "motionRadialTwist", "motionLinearAngle", "inFocusBrightness", "inFocusSharpness",
// "inFocusClarity", "inFocusVividness". warmthAmount, inFocusWarmth, colorVignette,
// motionblurCenter and motionBlurType are not coded, nor are the settings added since,
// edgeBlurAmount, isHaloFreeOn and the redaction style's three: the coded form stays the fifteen
// keys.
class CoreFilterObject
{
public:
    using Slider = SliderTable::Slider;

    // The creation defaults: vignette, highlights and in-focus vividness 1, in-focus
    // brightness 6500, empty title, not favourite, other numbers 0, no colour, no date,
    // halo-free edges off, the blur style with no fill colour (black) and no cell size. These are
    // not the panel's neutral positions (saturation 0 is grey): a record that is to leave the
    // picture as it is starts from SliderTable::recordAtStart.
    CoreFilterObject();

    void encodeWithCoder(QJsonObject &coder) const;
    // Starts from an empty record (every optional field absent), not from the creation
    // defaults. A member of the wrong JSON type reads as absent.
    static std::shared_ptr<CoreFilterObject> initWithCoder(const QJsonObject &coder);

    QByteArray archivedData() const;
    // nullptr when the bytes are not a JSON object.
    static std::shared_ptr<CoreFilterObject> initWithArchivedData(const QByteArray &data);

    // The number of a slider's row (SliderTable): every row has one, absent until set. The
    // named accessors below read and write the same numbers.
    std::optional<float> number(Slider slider) const { return m_numbers[std::size_t(slider)]; }
    void setNumber(Slider slider, std::optional<float> value)
    {
        m_numbers[std::size_t(slider)] = value;
    }

    int32_t motionBlurType() const { return m_motionBlurType; }
    void setMotionBlurType(int32_t value) { m_motionBlurType = value; }
    std::optional<float> blurAmount() const { return number(Slider::BlurAmount); }
    void setBlurAmount(std::optional<float> value) { setNumber(Slider::BlurAmount, value); }
    std::optional<float> vignetteAmount() const { return number(Slider::Vignette); }
    void setVignetteAmount(std::optional<float> value) { setNumber(Slider::Vignette, value); }
    std::optional<float> contrastAmount() const { return number(Slider::Contrast); }
    void setContrastAmount(std::optional<float> value) { setNumber(Slider::Contrast, value); }
    std::optional<float> highlightsAmount() const { return number(Slider::Highlights); }
    void setHighlightsAmount(std::optional<float> value) { setNumber(Slider::Highlights, value); }
    std::optional<float> saturationAmount() const { return number(Slider::Saturation); }
    void setSaturationAmount(std::optional<float> value) { setNumber(Slider::Saturation, value); }
    std::optional<float> warmthAmount() const { return number(Slider::Warmth); }
    void setWarmthAmount(std::optional<float> value) { setNumber(Slider::Warmth, value); }
    std::optional<float> motionBlurAmount() const { return number(Slider::MotionBlurAmount); }
    void setMotionBlurAmount(std::optional<float> value)
    {
        setNumber(Slider::MotionBlurAmount, value);
    }
    std::optional<float> motionRadialTwist() const { return number(Slider::MotionRadialTwist); }
    void setMotionRadialTwist(std::optional<float> value)
    {
        setNumber(Slider::MotionRadialTwist, value);
    }
    std::optional<float> motionLinearAngle() const { return number(Slider::MotionLinearAngle); }
    void setMotionLinearAngle(std::optional<float> value)
    {
        setNumber(Slider::MotionLinearAngle, value);
    }
    std::optional<float> inFocusBrightness() const { return number(Slider::InFocusBrightness); }
    void setInFocusBrightness(std::optional<float> value)
    {
        setNumber(Slider::InFocusBrightness, value);
    }
    std::optional<float> inFocusSharpness() const { return number(Slider::InFocusSharpness); }
    void setInFocusSharpness(std::optional<float> value)
    {
        setNumber(Slider::InFocusSharpness, value);
    }
    std::optional<float> inFocusClarity() const { return number(Slider::InFocusClarity); }
    void setInFocusClarity(std::optional<float> value) { setNumber(Slider::InFocusClarity, value); }
    std::optional<float> inFocusVividness() const { return number(Slider::InFocusVividness); }
    void setInFocusVividness(std::optional<float> value)
    {
        setNumber(Slider::InFocusVividness, value);
    }
    std::optional<float> inFocusWarmth() const { return number(Slider::InFocusWarmth); }
    void setInFocusWarmth(std::optional<float> value) { setNumber(Slider::InFocusWarmth, value); }
    std::optional<QColor> colorVignette() const { return m_colorVignette; }
    void setColorVignette(std::optional<QColor> value) { m_colorVignette = value; }
    std::optional<QString> strPresetTitle() const { return m_strPresetTitle; }
    void setStrPresetTitle(std::optional<QString> value) { setText(m_strPresetTitle, value); }
    std::optional<bool> isFavouriteOn() const { return m_isFavouriteOn; }
    void setIsFavouriteOn(std::optional<bool> value) { m_isFavouriteOn = value; }
    std::optional<QString> dateString() const { return m_dateString; }
    void setDateString(std::optional<QString> value) { setText(m_dateString, value); }
    QPointF motionblurCenter() const { return m_motionblurCenter; }
    void setMotionblurCenter(QPointF value) { m_motionblurCenter = value; }
    // The mask's edge softening (the edge-blur slider, 0 to 100), 0 at creation.
    std::optional<float> edgeBlurAmount() const { return number(Slider::EdgeBlurAmount); }
    void setEdgeBlurAmount(std::optional<float> value) { setNumber(Slider::EdgeBlurAmount, value); }
    // Halo-free edges: the painted region blurred from painted pixels only; off at creation.
    std::optional<bool> isHaloFreeOn() const { return m_isHaloFreeOn; }
    void setIsHaloFreeOn(std::optional<bool> value) { m_isHaloFreeOn = value; }
    // How the painted region is hidden (RedactionStyle::Style: 0 blur, 1 fill, 2 pixelate);
    // blur at creation.
    std::optional<int32_t> redactionStyle() const { return m_redactionStyle; }
    void setRedactionStyle(std::optional<int32_t> value) { m_redactionStyle = value; }
    // The fill style's colour; absent at creation (black).
    std::optional<QColor> fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<QColor> value) { m_fillColor = value; }
    // The pixelation's cell side in thousandths of the photo's width; 0 at creation (the cell
    // follows the blur amount).
    std::optional<float> pixelCell() const { return m_pixelCell; }
    void setPixelCell(std::optional<float> value) { m_pixelCell = value; }

private:
    struct Empty
    {
    };
    explicit CoreFilterObject(Empty) {}
    // Engaged or reset explicitly: an instrumented build's flow analysis takes the moved
    // payload of an empty optional for a read of uninitialised memory.
    static void setText(std::optional<QString> &field, std::optional<QString> &value)
    {
        if (value)
            field = std::move(*value);
        else
            field.reset();
    }

    std::array<std::optional<float>, SliderTable::rows.size()> m_numbers{};
    int32_t m_motionBlurType = 0;
    std::optional<QColor> m_colorVignette;
    std::optional<QString> m_strPresetTitle;
    std::optional<bool> m_isFavouriteOn;
    std::optional<QString> m_dateString;
    QPointF m_motionblurCenter;
    std::optional<bool> m_isHaloFreeOn;
    std::optional<int32_t> m_redactionStyle;
    std::optional<QColor> m_fillColor;
    std::optional<float> m_pixelCell;
};

// The float value of an optional number: an absent number reads as 0.
inline float floatValue(const std::optional<float> &number)
{
    return number.value_or(0.0f);
}

// One number of a record that may be absent: no record reads as 0 too.
inline float floatSetting(const std::shared_ptr<const CoreFilterObject> &settings,
                          std::optional<float> (CoreFilterObject::*field)() const)
{
    return settings ? floatValue(((*settings).*field)()) : 0.0f;
}

inline float floatSetting(const std::shared_ptr<const CoreFilterObject> &settings,
                          SliderTable::Slider slider)
{
    return settings ? floatValue(settings->number(slider)) : 0.0f;
}
