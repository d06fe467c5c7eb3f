/*
 * Builds the steps of a painting and turns brush segments into a flat list of eleven values and
 * back. Points travel as text, the rest as numbers and a flag, and initWithData checks the whole
 * list before it builds a step. The factories for whole-canvas steps fill in just the kind and
 * what that kind needs, leaving the brush sizes at zero.
 */
#include "paint/AKPaintStep.h"

#include <QRegularExpression>

namespace {

// Goes by the stored type, so text such as "0.5" is refused. A bool is refused too; initWithData
// makes its own exception for the eraser flag.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

AKPaintStep::AKPaintStep(const QColor &color, QPointF start, QPointF end, float pointSize,
                         float hardness, bool eraser, float alpha, float brushPixelStep)
    : m_color(color), m_start(start), m_end(end), m_eraser(eraser), m_pointSize(pointSize),
      m_hardness(hardness), m_alpha(alpha), m_brushPixelStep(brushPixelStep)
{
}

std::shared_ptr<AKPaintStep> AKPaintStep::initWithColor(const QColor &color, QPointF start,
                                                        QPointF end, float pointSize,
                                                        float hardness, bool eraser, float alpha,
                                                        float brushPixelStep)
{
    return std::make_shared<AKPaintStep>(color, start, end, pointSize, hardness, eraser, alpha,
                                         brushPixelStep);
}

std::shared_ptr<AKPaintStep> AKPaintStep::clearStep()
{
    auto step = std::make_shared<AKPaintStep>();
    step->m_kind = Kind::Clear;
    return step;
}

std::shared_ptr<AKPaintStep> AKPaintStep::invertStep(const QColor &color)
{
    auto step = std::make_shared<AKPaintStep>();
    step->m_kind = Kind::Invert;
    step->m_color = color;
    return step;
}

std::shared_ptr<AKPaintStep> AKPaintStep::pictureStep(const QImage &mask, const QColor &color)
{
    auto step = std::make_shared<AKPaintStep>();
    step->m_kind = Kind::Picture;
    step->m_picture = mask;
    step->m_color = color;
    return step;
}

QString AKPaintStep::stringFromPoint(QPointF point)
{
    // Shortest form that parses back to the same double.
    const auto number = [](double v) {
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    };
    return QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y()));
}

std::optional<QPointF> AKPaintStep::pointFromString(const QString &text)
{
    // Blanks are allowed around the braces and numbers: "{0.25, 0.5}" and " { 0.25,0.5 } " both
    // match, "{0.25}" does not.
    static const QRegularExpression form(
        QStringLiteral("^\\s*\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool okX = false;
    bool okY = false;
    // QString converts numbers in the C locale both here and in stringFromPoint, so the decimal
    // point does not depend on the user's language.
    const double x = match.captured(1).toDouble(&okX);
    const double y = match.captured(2).toDouble(&okY);
    if (!okX || !okY)
        return std::nullopt;
    return QPointF(x, y);
}

QVariantList AKPaintStep::data() const
{
    if (!isSegment())
        return {};
    float red = 0, green = 0, blue = 0, colorAlpha = 0;
    m_color.getRgbF(&red, &green, &blue, &colorAlpha);
    QVariantList list;
    list.reserve(kDataCount);
    // The order is the format: 0-1 points, 2-5 colour, 6 size, 7 hardness, 8 eraser, 9 alpha, 10
    // spacing. initWithData reads by the same indexes, so both must change together.
    list << stringFromPoint(m_start) << stringFromPoint(m_end) << red << green << blue << colorAlpha
         << m_pointSize << m_hardness << m_eraser << m_alpha << m_brushPixelStep;
    return list;
}

std::shared_ptr<AKPaintStep> AKPaintStep::initWithData(const QVariantList &data)
{
    // Elements after the eleventh are accepted and ignored.
    if (data.size() < kDataCount)
        return nullptr;
    if (data.at(0).typeId() != QMetaType::QString || data.at(1).typeId() != QMetaType::QString)
        return nullptr;
    for (int i = 2; i < kDataCount; ++i) {
        // The eraser flag may be a bool or a number; toBool below takes a nonzero number as true.
        const bool flag = (i == 8);
        if (!isNumber(data.at(i)) && !(flag && data.at(i).typeId() == QMetaType::Bool))
            return nullptr;
    }
    const std::optional<QPointF> start = pointFromString(data.at(0).toString());
    const std::optional<QPointF> end = pointFromString(data.at(1).toString());
    if (!start || !end)
        return nullptr;

    const auto f = [&data](int i) { return data.at(i).toFloat(); };
    const QColor color = QColor::fromRgbF(f(2), f(3), f(4), f(5));
    return initWithColor(color, *start, *end, f(6), f(7), data.at(8).toBool(), f(9), f(10));
}
