/*
 * Builds a settings record with its creation defaults and turns records into JSON and back. One
 * table pairs each coded number's key with its slider, and both directions walk it, so a key
 * changed there changes for writing and reading together. The byte functions wrap the object
 * functions and add only the JSON text and its parsing. Settings outside the coded keys are
 * dropped on the way out, so a decoded record does not equal its source if those were set.
 */
#include "effects/CoreFilterObject.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <array>
#include <utility>

namespace {

using Slider = SliderTable::Slider;

// The numbers of the coded form, in coding order after the flag and the two texts.
constexpr std::array<std::pair<const char *, Slider>, 12> kCodedNumbers{{
    {"blurAmount", Slider::BlurAmount},
    {"vignetteAmount", Slider::Vignette},
    {"contrastAmount", Slider::Contrast},
    {"highlightsAmount", Slider::Highlights},
    {"saturationAmount", Slider::Saturation},
    {"motionBlurAmount", Slider::MotionBlurAmount},
    {"motionRadialTwist", Slider::MotionRadialTwist},
    {"motionLinearAngle", Slider::MotionLinearAngle},
    {"inFocusBrightness", Slider::InFocusBrightness},
    {"inFocusSharpness", Slider::InFocusSharpness},
    {"inFocusClarity", Slider::InFocusClarity},
    {"inFocusVividness", Slider::InFocusVividness},
}};

} // namespace

CoreFilterObject::CoreFilterObject()
    : m_strPresetTitle(QString()), m_isFavouriteOn(false), m_isHaloFreeOn(false),
      m_redactionStyle(0), m_pixelCell(0.0f)
{
    for (const SliderTable::Row &row : SliderTable::rows) {
        // A row that fails this test stays absent, which differs from 0: encoding leaves out an
        // absent number but writes a 0.
        if (row.captured || row.id == Slider::MotionRadialTwist)
            setNumber(row.id, 0.0f);
    }
    // These follow the loop because it would put 0 back into any of these rows it covers.
    setNumber(Slider::Vignette, 1.0f);
    setNumber(Slider::Highlights, 1.0f);
    setNumber(Slider::InFocusVividness, 1.0f);
    setNumber(Slider::InFocusBrightness, 6500.0f);
}

void CoreFilterObject::encodeWithCoder(QJsonObject &coder) const
{
    // Tests presence, not the value, so a stored false is still written.
    if (m_isFavouriteOn)
        coder.insert(QStringLiteral("isFavouriteOn"), *m_isFavouriteOn);
    if (m_dateString)
        coder.insert(QStringLiteral("dateString"), *m_dateString);
    if (m_strPresetTitle)
        coder.insert(QStringLiteral("strPresetTitle"), *m_strPresetTitle);
    for (const auto &[key, slider] : kCodedNumbers) {
        if (const std::optional<float> value = number(slider))
            coder.insert(QLatin1String(key), double(*value));
    }
}

std::shared_ptr<CoreFilterObject> CoreFilterObject::initWithCoder(const QJsonObject &coder)
{
    // Built through the private empty constructor, so a missing key stays absent instead of
    // picking up a default such as vignette 1.
    auto record = std::shared_ptr<CoreFilterObject>(new CoreFilterObject(Empty{}));
    const QJsonValue favourite = coder.value(QStringLiteral("isFavouriteOn"));
    // A number is accepted as well as a boolean: 0 reads as false, 1 or 0.5 as true.
    if (favourite.isBool())
        record->m_isFavouriteOn = favourite.toBool();
    else if (favourite.isDouble())
        record->m_isFavouriteOn = favourite.toDouble() != 0.0;
    const QJsonValue date = coder.value(QStringLiteral("dateString"));
    if (date.isString())
        record->m_dateString = date.toString();
    const QJsonValue title = coder.value(QStringLiteral("strPresetTitle"));
    if (title.isString())
        record->m_strPresetTitle = title.toString();
    for (const auto &[key, slider] : kCodedNumbers) {
        const QJsonValue value = coder.value(QLatin1String(key));
        if (value.isDouble())
            record->setNumber(slider, float(value.toDouble()));
    }
    return record;
}

QByteArray CoreFilterObject::archivedData() const
{
    QJsonObject coder;
    encodeWithCoder(coder);
    return QJsonDocument(coder).toJson(QJsonDocument::Compact);
}

std::shared_ptr<CoreFilterObject> CoreFilterObject::initWithArchivedData(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // An array at the top level is refused, while {} passes and gives an empty record.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    return initWithCoder(document.object());
}
