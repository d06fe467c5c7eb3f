#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

// One recorded straight brush segment with the brush state that drew it. Points are
// fractions of the canvas size (origin top-left, y down), sizes are in canvas points of a
// canvas `canvasWidth` points wide: drawn on a canvas of another width they scale with it, so
// a stroke keeps its place and its size relative to the photo under the canvas.
//
// Besides brush segments a step can be an operation on the whole canvas (emptying it,
// inverting its coverage, or replacing it by a given mask), so that the list of steps alone
// describes the picture and an edit is undone by dropping its steps and painting the rest.
class AKPaintStep
{
public:
    // Number of elements of the array form.
    static constexpr int kDataCount = 11;

    enum class Kind
    {
        Segment, // a brush segment (every step the mouse records)
        Clear,   // the canvas emptied
        Invert,  // every pixel's coverage c becomes 1 - c, in the step's colour
        Picture  // the canvas replaced by a mask: its green component is the coverage
    };

    AKPaintStep() = default;
    AKPaintStep(const QColor &color, QPointF start, QPointF end, float pointSize, float hardness,
                bool eraser, float alpha, float brushPixelStep);

    static std::shared_ptr<AKPaintStep> initWithColor(const QColor &color, QPointF start,
                                                      QPointF end, float pointSize, float hardness,
                                                      bool eraser, float alpha,
                                                      float brushPixelStep);
    // The operations on the whole canvas. A picture is kept as given (any size) and drawn scaled
    // to the canvas; the colour paints its coverage.
    static std::shared_ptr<AKPaintStep> clearStep();
    static std::shared_ptr<AKPaintStep> invertStep(const QColor &color);
    static std::shared_ptr<AKPaintStep> pictureStep(const QImage &mask, const QColor &color);

    Kind kind() const { return m_kind; }
    bool isSegment() const { return m_kind == Kind::Segment; }
    // The mask of a Picture step (null for the other kinds).
    const QImage &picture() const { return m_picture; }

    // Refuses (nullptr) a list that is not exactly an array form: fewer than eleven
    // elements, or an element of the wrong kind. Nothing is half read.
    static std::shared_ptr<AKPaintStep> initWithData(const QVariantList &data);

    // The array form; a new list on every call. The operations on the whole canvas have none:
    // their list is empty, which initWithData refuses.
    QVariantList data() const;

    // "{x, y}" and its inverse; the numbers read back to the same doubles.
    static QString stringFromPoint(QPointF point);
    static std::optional<QPointF> pointFromString(const QString &text);

    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    QPointF start() const { return m_start; }
    void setStart(QPointF start) { m_start = start; }
    QPointF end() const { return m_end; }
    void setEnd(QPointF end) { m_end = end; }
    bool eraser() const { return m_eraser; }
    void setEraser(bool eraser) { m_eraser = eraser; }
    float pointSize() const { return m_pointSize; }
    void setPointSize(float pointSize) { m_pointSize = pointSize; }
    float hardness() const { return m_hardness; }
    void setHardness(float hardness) { m_hardness = hardness; }
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha) { m_alpha = alpha; }
    float brushPixelStep() const { return m_brushPixelStep; }
    void setBrushPixelStep(float brushPixelStep) { m_brushPixelStep = brushPixelStep; }
    // Width of the canvas the sizes were recorded on; 0 (a step read from its array form, which
    // does not hold it) draws the sizes as they stand on any canvas.
    double canvasWidth() const { return m_canvasWidth; }
    void setCanvasWidth(double canvasWidth) { m_canvasWidth = canvasWidth; }
    // The factor from the recorded sizes to a canvas `width` points wide.
    double scaleForCanvasWidth(double width) const
    {
        return m_canvasWidth > 0 && width > 0 ? width / m_canvasWidth : 1.0;
    }

private:
    Kind m_kind = Kind::Segment;
    QImage m_picture;
    QColor m_color;
    QPointF m_start;
    QPointF m_end;
    bool m_eraser = false;
    float m_pointSize = 0.0f;
    float m_hardness = 0.0f;
    float m_alpha = 0.0f;
    float m_brushPixelStep = 0.0f;
    double m_canvasWidth = 0.0;
};

// The session's list is one object shared by reference: whoever holds the pointer sees
// steps appended later.
using AKPaintStepList = QList<std::shared_ptr<AKPaintStep>>;
