/*
 * Holds the brush settings and passes each change to the canvas when one is connected. Alpha,
 * hardness and line width also send a stamp image, picked by hardness from numbered PNG files and
 * cached by path. Diameter and spacing are worked out when the line width is set, from the
 * hardness stored at that moment.
 */
#include "paint/AKPaintControl.h"

#include "base/ResourcePaths.h"
#include "paint/AKPaintView.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <cmath>

namespace {

// Stamps are read once per file; a copy of the decoded image is as good as a new read.
QImage loadStamp(int number)
{
    static QMutex mutex;
    static QHash<QString, QImage> cache;

    const QString path =
        ResourcePaths::resourcePath(QStringLiteral("Brushes/Brush_hardness_%1.png").arg(number));
    // Held through the read as well, so two threads asking for the same stamp do not both decode
    // it.
    QMutexLocker lock(&mutex);
    const auto found = cache.constFind(path);
    if (found != cache.constEnd())
        return *found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QImage image = QImage::fromData(file.readAll(), "PNG");
    // A failed read is not stored, so the next call tries the file again.
    if (!image.isNull())
        cache.insert(path, image);
    return image;
}

} // namespace

AKPaintControl::AKPaintControl()
{
    loadDefaults();
}

AKPaintControl::AKPaintControl(AKPaintView *paintView) : m_paintView(paintView)
{
    loadDefaults();
}

void AKPaintControl::awakeFromNib()
{
    // setPaintView only stores the pointer; this is what sends the defaults to a canvas connected
    // after construction.
    loadDefaults();
}

void AKPaintControl::loadDefaults()
{
    // Order matters: the line width uses the hardness already set.
    setEraser(false);
    setColor(QColor(Qt::transparent));
    setAlpha(0.5f);
    setHardness(0.5f);
    setLineWidth(50.0f);
}

void AKPaintControl::setEraser(bool eraser)
{
    m_eraser = eraser;
    if (m_paintView)
        m_paintView->setEraser(eraser);
}

void AKPaintControl::setColor(const QColor &color)
{
    m_color = color;
    if (m_paintView)
        m_paintView->setBrushColor(color);
}

void AKPaintControl::setAlpha(float alpha)
{
    m_alpha = alpha;
    if (m_paintView) {
        m_paintView->setPointAlpha(alpha);
        m_paintView->setBrush(brushImage());
    }
}

void AKPaintControl::setHardness(float hardness)
{
    m_hardness = hardness;
    if (m_paintView) {
        m_paintView->setHardness(hardness);
        m_paintView->setBrush(brushImage());
    }
}

void AKPaintControl::setLineWidth(float lineWidth)
{
    m_lineWidth = lineWidth;
    if (m_paintView) {
        const float size = stampSize(lineWidth, m_hardness);
        m_paintView->setPointSize(size);
        m_paintView->setBrushPixelStep(stampSpacing(size));
        m_paintView->setBrush(brushImage());
    }
}

QImage AKPaintControl::brushImage() const
{
    return brushImageWithHardness(m_hardness, m_eraser, m_alpha);
}

float AKPaintControl::stampSize(float lineWidth, float hardness)
{
    const float softness = 1.0f - hardness;
    // Softer brushes get a larger stamp: a width of 50 gives (0.3 + 1.02) * 50 = 66 at hardness
    // 0.5 and 51 at hardness 1.
    return float((double(softness) * 0.6 + 1.02) * double(lineWidth));
}

float AKPaintControl::stampSpacing(float stampSize)
{
    return float(double(stampSize) * 0.1);
}

std::optional<int> AKPaintControl::brushFileNumber(float hardness)
{
    const float scaled = hardness * 100.0f;
    // Checked before the cast, because converting NaN or a value beyond the range of int is
    // undefined behaviour. In range, 0.125 gives 12.5 and so file 13.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1.0e6f)
        return std::nullopt;
    return int(std::round(scaled));
}

QImage AKPaintControl::brushImageWithHardness(float hardness, bool eraser, float alpha)
{
    Q_UNUSED(eraser);
    Q_UNUSED(alpha);
    const std::optional<int> number = brushFileNumber(hardness);
    QImage image = number ? loadStamp(*number) : QImage();
    if (image.isNull())
        image = loadStamp(100);
    return image;
}
