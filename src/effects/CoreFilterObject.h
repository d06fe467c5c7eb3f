#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QPointF>
#include <QString>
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

    int32_t motionBlurType() const { return m_motionBlurType; }
    void setMotionBlurType(int32_t value) { m_motionBlurType = value; }
    std::optional<float> blurAmount() const { return m_blurAmount; }
    void setBlurAmount(std::optional<float> value) { m_blurAmount = value; }
    std::optional<float> vignetteAmount() const { return m_vignetteAmount; }
    void setVignetteAmount(std::optional<float> value) { m_vignetteAmount = value; }
    std::optional<float> contrastAmount() const { return m_contrastAmount; }
    void setContrastAmount(std::optional<float> value) { m_contrastAmount = value; }
    std::optional<float> highlightsAmount() const { return m_highlightsAmount; }
    void setHighlightsAmount(std::optional<float> value) { m_highlightsAmount = value; }
    std::optional<float> saturationAmount() const { return m_saturationAmount; }
    void setSaturationAmount(std::optional<float> value) { m_saturationAmount = value; }
    std::optional<float> warmthAmount() const { return m_warmthAmount; }
    void setWarmthAmount(std::optional<float> value) { m_warmthAmount = value; }
    std::optional<float> motionBlurAmount() const { return m_motionBlurAmount; }
    void setMotionBlurAmount(std::optional<float> value) { m_motionBlurAmount = value; }
    std::optional<float> motionRadialTwist() const { return m_motionRadialTwist; }
    void setMotionRadialTwist(std::optional<float> value) { m_motionRadialTwist = value; }
    std::optional<float> motionLinearAngle() const { return m_motionLinearAngle; }
    void setMotionLinearAngle(std::optional<float> value) { m_motionLinearAngle = value; }
    std::optional<float> inFocusBrightness() const { return m_inFocusBrightness; }
    void setInFocusBrightness(std::optional<float> value) { m_inFocusBrightness = value; }
    std::optional<float> inFocusSharpness() const { return m_inFocusSharpness; }
    void setInFocusSharpness(std::optional<float> value) { m_inFocusSharpness = value; }
    std::optional<float> inFocusClarity() const { return m_inFocusClarity; }
    void setInFocusClarity(std::optional<float> value) { m_inFocusClarity = value; }
    std::optional<float> inFocusVividness() const { return m_inFocusVividness; }
    void setInFocusVividness(std::optional<float> value) { m_inFocusVividness = value; }
    std::optional<float> inFocusWarmth() const { return m_inFocusWarmth; }
    void setInFocusWarmth(std::optional<float> value) { m_inFocusWarmth = value; }
    std::optional<QColor> colorVignette() const { return m_colorVignette; }
    void setColorVignette(std::optional<QColor> value) { m_colorVignette = value; }
    std::optional<QString> strPresetTitle() const { return m_strPresetTitle; }
    void setStrPresetTitle(std::optional<QString> value) { m_strPresetTitle = std::move(value); }
    std::optional<bool> isFavouriteOn() const { return m_isFavouriteOn; }
    void setIsFavouriteOn(std::optional<bool> value) { m_isFavouriteOn = value; }
    std::optional<QString> dateString() const { return m_dateString; }
    void setDateString(std::optional<QString> value) { m_dateString = std::move(value); }
    QPointF motionblurCenter() const { return m_motionblurCenter; }
    void setMotionblurCenter(QPointF value) { m_motionblurCenter = value; }
    // The mask's edge softening (the edge-blur slider, 0 to 100), 0 at creation.
    std::optional<float> edgeBlurAmount() const { return m_edgeBlurAmount; }
    void setEdgeBlurAmount(std::optional<float> value) { m_edgeBlurAmount = value; }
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
    friend struct CoreFilterObjectCodedNumbers;
    struct Empty
    {
    };
    explicit CoreFilterObject(Empty) {}

    int32_t m_motionBlurType = 0;
    std::optional<float> m_blurAmount;
    std::optional<float> m_vignetteAmount;
    std::optional<float> m_contrastAmount;
    std::optional<float> m_highlightsAmount;
    std::optional<float> m_saturationAmount;
    std::optional<float> m_warmthAmount;
    std::optional<float> m_motionBlurAmount;
    std::optional<float> m_motionRadialTwist;
    std::optional<float> m_motionLinearAngle;
    std::optional<float> m_inFocusBrightness;
    std::optional<float> m_inFocusSharpness;
    std::optional<float> m_inFocusClarity;
    std::optional<float> m_inFocusVividness;
    std::optional<float> m_inFocusWarmth;
    std::optional<QColor> m_colorVignette;
    std::optional<QString> m_strPresetTitle;
    std::optional<bool> m_isFavouriteOn;
    std::optional<QString> m_dateString;
    QPointF m_motionblurCenter;
    std::optional<float> m_edgeBlurAmount;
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
