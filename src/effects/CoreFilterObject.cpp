#include "effects/CoreFilterObject.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <array>
#include <utility>

namespace {

using NumberField = std::optional<float> CoreFilterObject::*;

} // namespace

// The numbers of the coded form, in coding order after the flag and the two texts.
struct CoreFilterObjectCodedNumbers
{
    static const std::array<std::pair<const char *, NumberField>, 12> &table()
    {
        static const std::array<std::pair<const char *, NumberField>, 12> numbers{{
            {"blurAmount", &CoreFilterObject::m_blurAmount},
            {"vignetteAmount", &CoreFilterObject::m_vignetteAmount},
            {"contrastAmount", &CoreFilterObject::m_contrastAmount},
            {"highlightsAmount", &CoreFilterObject::m_highlightsAmount},
            {"saturationAmount", &CoreFilterObject::m_saturationAmount},
            {"motionBlurAmount", &CoreFilterObject::m_motionBlurAmount},
            {"motionRadialTwist", &CoreFilterObject::m_motionRadialTwist},
            {"motionLinearAngle", &CoreFilterObject::m_motionLinearAngle},
            {"inFocusBrightness", &CoreFilterObject::m_inFocusBrightness},
            {"inFocusSharpness", &CoreFilterObject::m_inFocusSharpness},
            {"inFocusClarity", &CoreFilterObject::m_inFocusClarity},
            {"inFocusVividness", &CoreFilterObject::m_inFocusVividness},
        }};
        return numbers;
    }
};

CoreFilterObject::CoreFilterObject()
    : m_blurAmount(0.0f), m_vignetteAmount(1.0f), m_contrastAmount(0.0f), m_highlightsAmount(1.0f),
      m_saturationAmount(0.0f), m_warmthAmount(0.0f), m_motionBlurAmount(0.0f),
      m_motionRadialTwist(0.0f), m_motionLinearAngle(0.0f), m_inFocusBrightness(6500.0f),
      m_inFocusSharpness(0.0f), m_inFocusClarity(0.0f), m_inFocusVividness(1.0f),
      m_inFocusWarmth(0.0f), m_strPresetTitle(QString()), m_isFavouriteOn(false),
      m_edgeBlurAmount(0.0f), m_isHaloFreeOn(false), m_redactionStyle(0), m_pixelCell(0.0f)
{
}

void CoreFilterObject::encodeWithCoder(QJsonObject &coder) const
{
    if (m_isFavouriteOn)
        coder.insert(QStringLiteral("isFavouriteOn"), *m_isFavouriteOn);
    if (m_dateString)
        coder.insert(QStringLiteral("dateString"), *m_dateString);
    if (m_strPresetTitle)
        coder.insert(QStringLiteral("strPresetTitle"), *m_strPresetTitle);
    for (const auto &[key, field] : CoreFilterObjectCodedNumbers::table()) {
        if (const std::optional<float> &number = this->*field)
            coder.insert(QLatin1String(key), double(*number));
    }
}

std::shared_ptr<CoreFilterObject> CoreFilterObject::initWithCoder(const QJsonObject &coder)
{
    auto record = std::shared_ptr<CoreFilterObject>(new CoreFilterObject(Empty{}));
    const QJsonValue favourite = coder.value(QStringLiteral("isFavouriteOn"));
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
    for (const auto &[key, field] : CoreFilterObjectCodedNumbers::table()) {
        const QJsonValue number = coder.value(QLatin1String(key));
        if (number.isDouble())
            (*record).*field = float(number.toDouble());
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
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    return initWithCoder(document.object());
}
