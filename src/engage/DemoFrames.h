#pragma once

#include "effects/Composition.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <memory>

class CoreFilterObject;

// The frames of the tips animation, made with the editor's own brush stamps and composition: a
// soft brush paints over a face and then over a number plate in a street picture, the painted
// mask showing green while the brush is over the picture; between the strokes and at the end
// the picture shows with the painted parts blurred, as the preview does.
class DemoFrames
{
public:
    enum class Kind
    {
        Picture,  // the picture as it is (the first frame)
        Painting, // mask in green over the last result, brush outline at the brush
        Result    // the painted parts blurred
    };
    struct FrameInfo
    {
        Kind kind = Kind::Picture;
        int stroke = 0; // strokes finished before this frame, plus the one being painted
        int stamps = 0; // brush stamps laid so far, over all strokes
        QPointF brush;  // brush centre while painting, in points
        int durationMs = 40;
    };

    // Frames of `size` points at `devicePixelRatio` pixels per point.
    explicit DemoFrames(QSize size = {360, 240}, qreal devicePixelRatio = 1.0);

    int frameCount() const { return int(m_frames.size()); }
    const FrameInfo &info(int index) const { return m_frames.at(index); }
    // The frame's picture, with the ratio set so it draws at `size` points.
    QImage frame(int index) const;

    const QImage &picture() const { return m_picture; }
    // The composition's two versions of the picture: where painted, and where not.
    const QImage &blurred() const { return m_layers.background; }
    const QImage &sharp() const { return m_layers.inFocus; }
    // The painted mask after `stamps` stamps (white where painted, on black).
    QImage maskAfter(int stamps) const;
    // Stamp centres of every stroke, in points, stroke after stroke.
    const QList<QPointF> &stampCentres() const { return m_centres; }
    qreal brushDiameter() const { return m_diameter; }

    static constexpr float kBlurAmount = 100.0f;

private:
    QImage drawPicture() const;
    void planFrames();

    QSize m_size;
    qreal m_ratio;
    qreal m_diameter = 28.0;
    QImage m_picture;
    std::shared_ptr<const CoreFilterObject> m_settings;
    Composition::Layers m_layers;
    QImage m_stamp;
    qreal m_stampSize = 0;
    QList<QPointF> m_centres;
    QList<int> m_strokeEnds; // stamp count at the end of each stroke
    QList<FrameInfo> m_frames;
};
