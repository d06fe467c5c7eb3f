/*
 * Builds a scripted painting demo: it draws a street picture, makes its blurred and sharp layers,
 * turns fixed strokes into evenly spaced stamp centres and plans a list of frames over them. The
 * constructor's order matters, since the layers need the picture and the plan needs the stamp
 * centres and stroke ends. After that nothing changes: frame() renders from the plan on request
 * and rebuilds the mask from the first stamp, so frames can be asked for in any order.
 */
#include "engage/DemoFrames.h"

#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr float kHardness = 0.5f;
constexpr qreal kStampAlpha = 0.5;
constexpr qreal kMaskShown = 0.6;
constexpr int kPaintFrameMs = 40;

// The strokes, in points of a 360 x 240 picture: over the face, then over the number plate.
const QList<QList<QPointF>> kStrokes{
    {{258, 86}, {294, 86}, {256, 100}, {296, 100}, {258, 114}, {294, 114}, {262, 126}},
    {{112, 198}, {178, 198}, {114, 206}, {176, 206}},
};
constexpr QSize kDesignSize(360, 240);

// Points along the polyline, `step` apart, the first at its start.
QList<QPointF> sampleStroke(const QList<QPointF> &points, qreal step)
{
    // The list must not be empty, and step must be above zero or the inner loop would not end.
    QList<QPointF> samples{points.first()};
    qreal carried = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF from = points.at(i - 1);
        const QPointF delta = points.at(i) - from;
        const qreal length = std::hypot(delta.x(), delta.y());
        // carried is the distance walked since the last sample, so spacing runs on round corners.
        // With step 10 and segments of 14 and 20, the first gives a sample at 10 and carries 4,
        // and the second gives samples at 6 and 16. As carried stays below step, at starts above
        // zero, and a segment of zero length is skipped without a division by zero.
        qreal at = step - carried;
        while (at <= length) {
            samples << from + delta * (at / length);
            at += step;
        }
        carried = length - (at - step);
    }
    return samples;
}

} // namespace

DemoFrames::DemoFrames(QSize size, qreal devicePixelRatio)
    : m_size(size), m_ratio(std::max<qreal>(1.0, devicePixelRatio))
{
    // Strokes and brush take their scale from the width: 720 points give a scale of 2 and a
    // diameter of 56.
    const qreal scale = qreal(m_size.width()) / kDesignSize.width();
    m_diameter = 28.0 * scale;
    m_picture = drawPicture();

    // The editor's composition, as the preview makes it: the blur's radius follows the
    // picture's width; no darkening; every other control at the panel's starting position.
    const std::shared_ptr<CoreFilterObject> settings = SliderTable::recordAtStart();
    // Both amounts are set before makeLayers reads the settings; the same object then goes into
    // each blend.
    settings->setBlurAmount(kBlurAmount);
    settings->setVignetteAmount(0.0f);
    m_settings = settings;
    m_layers = Composition::makeLayers(m_picture, m_settings);

    // The editor's brush: its stamp image, its stamp size and spacing for the diameter.
    m_stamp = AKPaintControl::brushImageWithHardness(kHardness, false, float(kStampAlpha));
    m_stampSize = AKPaintControl::stampSize(float(m_diameter), kHardness);
    // The floor of 1 also keeps sampleStroke's loop moving if the spacing comes out near zero.
    const qreal spacing = std::max<qreal>(1.0, AKPaintControl::stampSpacing(float(m_stampSize)));
    for (const QList<QPointF> &stroke : kStrokes) {
        QList<QPointF> points;
        for (const QPointF &p : stroke)
            points << p * scale;
        m_centres << sampleStroke(points, spacing);
        // The ends are running totals over all strokes, so a stroke's stamps run from the previous
        // end up to, but not including, its own.
        m_strokeEnds << int(m_centres.size());
    }
    planFrames();
}

void DemoFrames::planFrames()
{
    m_frames << FrameInfo{Kind::Picture, 0, 0, {}, 800};
    int start = 0;
    for (int stroke = 0; stroke < m_strokeEnds.size(); ++stroke) {
        const int end = m_strokeEnds.at(stroke);
        // About one frame for every four stamps, so the brush moves at a steady pace.
        const int steps = std::max(1, (end - start) / 4);
        for (int step = 1; step <= steps; ++step) {
            // Multiplying before dividing spreads the remainder: 11 stamps make 2 steps, which
            // stop at 5 and 11. The last step of a stroke thus lands exactly on end.
            const int stamps = start + (end - start) * step / steps;
            m_frames << FrameInfo{Kind::Painting, stroke + 1, stamps,
                                  m_centres.at(std::max(0, stamps - 1)), kPaintFrameMs};
        }
        const bool last = stroke + 1 == m_strokeEnds.size();
        m_frames << FrameInfo{Kind::Result, stroke + 1, end, {}, last ? 2600 : 1000};
        start = end;
    }
}

QImage DemoFrames::drawPicture() const
{
    // A new QImage has undefined pixels; the sky fill (y 0 to 150) and the ground fill (150 to
    // 240) together cover the picture.
    QImage image(m_size * m_ratio, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the 360 x 240 design, whatever the pixel size.
    p.scale(m_ratio * m_size.width() / kDesignSize.width(),
            m_ratio * m_size.height() / kDesignSize.height());

    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(96, 150, 212));
    sky.setColorAt(1, QColor(198, 220, 238));
    p.fillRect(QRectF(0, 0, 360, 150), sky);
    p.fillRect(QRectF(0, 150, 360, 90), QColor(84, 86, 92));
    p.fillRect(QRectF(0, 148, 360, 6), QColor(170, 170, 164));
    p.setPen(QPen(QColor(230, 230, 220), 2, Qt::DashLine));
    p.drawLine(QPointF(0, 232), QPointF(360, 232));
    p.setPen(Qt::NoPen);

    // A brick house with a grid of windows.
    p.setBrush(QColor(176, 108, 78));
    p.drawRect(QRectF(16, 34, 150, 116));
    p.setBrush(QColor(120, 60, 50));
    p.drawPolygon(QPolygonF({QPointF(8, 36), QPointF(91, 6), QPointF(174, 36)}));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            const QRectF window(28 + col * 35, 46 + row * 32, 22, 22);
            p.setBrush(QColor(60, 52, 48));
            p.drawRect(window.adjusted(-2, -2, 2, 2));
            p.setBrush(QColor(222, 232, 240 - row * 20));
            p.drawRect(window);
        }

    // A person: the face the brush hides first.
    p.setBrush(QColor(44, 92, 168));
    p.drawRoundedRect(QRectF(248, 128, 56, 60), 14, 14);
    p.setBrush(QColor(232, 190, 158));
    p.drawEllipse(QPointF(276, 104), 21, 24);
    p.setBrush(QColor(70, 46, 32));
    QPainterPath hair;
    hair.moveTo(255, 100);
    hair.cubicTo(252, 72, 300, 72, 297, 100);
    hair.cubicTo(290, 86, 262, 86, 255, 100);
    p.drawPath(hair);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(268, 104), 2.6, 2.6);
    p.drawEllipse(QPointF(284, 104), 2.6, 2.6);
    p.setPen(QPen(QColor(160, 70, 70), 1.8));
    // QPainter takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
    // 200 to 340 degrees is the lower curve, a smile.
    p.drawArc(QRectF(268, 108, 16, 10), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);

    // A car with its number plate, the second thing the brush hides.
    p.setBrush(QColor(196, 40, 44));
    p.drawRoundedRect(QRectF(56, 166, 178, 44), 10, 10);
    p.drawRoundedRect(QRectF(92, 140, 100, 36), 12, 12);
    p.setBrush(QColor(170, 206, 228));
    p.drawRoundedRect(QRectF(102, 147, 38, 22), 4, 4);
    p.drawRoundedRect(QRectF(146, 147, 38, 22), 4, 4);
    p.setBrush(QColor(24, 24, 26));
    p.drawEllipse(QPointF(92, 212), 15, 15);
    p.drawEllipse(QPointF(200, 212), 15, 15);
    p.setBrush(QColor(248, 248, 244));
    p.drawRect(QRectF(114, 192, 64, 16));
    // Characters of the plate as bars, so the picture needs no font.
    p.setBrush(QColor(20, 20, 24));
    // Each entry gives a bar of that width times 1.4 and a thin bar 1 point after it. The widest,
    // 3, takes 4.2 + 1 + 1.4 = 6.6 points, which fits the step of 8; the seventh starts at 166 and
    // ends at 172.6, inside the plate's right edge at 178.
    const qreal glyphs[] = {2, 3, 1, 3, 2, 2, 3};
    qreal x = 118;
    for (const qreal w : glyphs) {
        p.drawRect(QRectF(x, 195, w * 1.4, 10));
        p.drawRect(QRectF(x + w * 1.4 + 1, 195, 1.4, 10));
        x += 8;
    }
    p.end();
    return image;
}

QImage DemoFrames::maskAfter(int stamps) const
{
    QImage mask(m_size * m_ratio, QImage::Format_RGB32);
    mask.fill(Qt::black);
    // Without a stamp image the mask stays black, so nothing counts as painted.
    if (m_stamp.isNull())
        return mask;
    QPainter p(&mask);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(kStampAlpha);
    // Sizes and centres are kept in points and become pixels only here.
    const qreal size = m_stampSize * m_ratio;
    for (int i = 0; i < std::min<int>(stamps, int(m_centres.size())); ++i) {
        const QPointF centre = m_centres.at(i) * m_ratio;
        p.drawImage(QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), m_stamp);
    }
    p.end();
    return mask;
}

QImage DemoFrames::frame(int index) const
{
    // The index is clamped, and the plan always holds the opening picture frame, so the lookup
    // stays in range.
    const FrameInfo &f = m_frames.at(std::clamp(index, 0, frameCount() - 1));
    QImage result;
    if (f.kind == Kind::Picture || m_layers.isNull()) {
        result = m_picture;
    } else {
        // The result of the strokes finished so far; while painting, the mask over it.
        const int finished = f.kind == Kind::Result ? f.stamps
                             : f.stroke >= 2        ? m_strokeEnds.at(f.stroke - 2)
                                                    : 0;
        // f.stroke counts from 1, so while stroke 2 is painted, index 0 gives the end of stroke 1.
        // During stroke 1 nothing is finished, and the sharp layer is used without a blend.
        result = finished > 0 ? Composition::blend(m_layers, maskAfter(finished), m_settings)
                              : m_layers.inFocus;
        // The loop below reads each line as QRgb, which needs 32-bit pixels.
        result = result.convertToFormat(QImage::Format_RGB32);
    }
    if (f.kind == Kind::Painting) {
        const QImage mask = maskAfter(f.stamps);
        for (int y = 0; y < result.height(); ++y) {
            // scanLine() detaches the image first, so m_picture and the layers, which may share
            // its pixels, keep their own.
            auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
            const auto *m = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < result.width(); ++x) {
                // The mask is grey, so one channel is enough; full white gives 255 * 0.6 = 153.
                const int a = qRound(qGreen(m[x]) * kMaskShown);
                if (a == 0)
                    continue;
                const QRgb c = line[x];
                // Mixes the pixel with pure green. At a = 153 a grey of 200 becomes red and blue
                // 80 and green 233.
                line[x] = qRgb(qRed(c) * (255 - a) / 255, (qGreen(c) * (255 - a) + 255 * a) / 255,
                               qBlue(c) * (255 - a) / 255);
            }
        }
        QPainter p(&result);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(m_ratio, m_ratio);
        const qreal r = m_diameter / 2;
        p.setBrush(Qt::NoBrush);
        // The wider dark ring goes first and leaves a rim of 0.75 points on each side of the green
        // one.
        p.setPen(QPen(QColor(0, 0, 0, 140), 3.0));
        p.drawEllipse(f.brush, r, r);
        p.setPen(QPen(QColor(0, 255, 0), 1.5));
        p.drawEllipse(f.brush, r, r);
    }
    // Set after painting, because QPainter applies an image's own ratio and the outline above is
    // already scaled by hand.
    result.setDevicePixelRatio(m_ratio);
    return result;
}
