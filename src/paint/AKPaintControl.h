#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <optional>

class AKPaintView;

// The user's brush settings. Every change is pushed to the canvas through its setters.
// The canvas is a widget owned by its Qt parent; the control only points at it and sends
// nothing once it is gone (or before one is connected).
class AKPaintControl
{
public:
    AKPaintControl();
    explicit AKPaintControl(AKPaintView *paintView);

    // After the canvas reference has been connected, as loading from a layout does.
    void awakeFromNib();
    void loadDefaults();

    float lineWidth() const { return m_lineWidth; }
    void setLineWidth(float lineWidth);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha);
    float hardness() const { return m_hardness; }
    void setHardness(float hardness);
    bool eraser() const { return m_eraser; }
    void setEraser(bool eraser);
    // A freshly looked-up stamp for the current settings, not the stored field.
    QImage brushImage() const;
    void setBrushImage(const QImage &brushImage) { m_brushImage = brushImage; }
    AKPaintView *paintView() const { return m_paintView; }
    void setPaintView(AKPaintView *paintView) { m_paintView = paintView; }

    // The stamp for a hardness; "Brush_hardness_100" when the file for the hardness cannot be
    // read, an empty image when that fails too. Eraser and alpha do not change the result.
    static QImage brushImageWithHardness(float hardness, bool eraser, float alpha);
    // The stamp file number: hardness x 100 in single precision, halves away from zero;
    // nothing for values that cannot name a file (not finite, far out of range).
    static std::optional<int> brushFileNumber(float hardness);
    // Stamp diameter and spacing the canvas draws with for a chosen diameter.
    static float stampSize(float lineWidth, float hardness);
    static float stampSpacing(float stampSize);

private:
    float m_lineWidth = 0.0f;
    QColor m_color;
    float m_alpha = 0.0f;
    float m_hardness = 0.0f;
    bool m_eraser = false;
    QImage m_brushImage;
    QPointer<AKPaintView> m_paintView;
};
