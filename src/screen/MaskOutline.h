#pragma once

#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointer>
#include <QWidget>

class AKPaintView;

// A thin line along the painted region's edge (where the mask's coverage crosses one half),
// drawn over the preview. It lies over the canvas and draws in the canvas's picture
// coordinates, so it stays on the edge at any frame or magnification the canvas is given;
// unlike the canvas it stays visible when the pointer leaves the photo. Mouse events go
// through it to what lies below.
class MaskOutline : public QWidget
{
    Q_OBJECT
public:
    explicit MaskOutline(AKPaintView *canvas, QWidget *parent);

    // The mask of the preview (green component = coverage, one pixel per picture point).
    void setMask(const QImage &mask);
    // The edge, in picture points: the segments of the half-coverage line between pixel
    // centres. Pixels beyond the border count as their neighbour inside, so a region that
    // reaches the photo's border has no line along it.
    const QList<QLineF> &segments();
    static QList<QLineF> contour(const QImage &mask);

    // Colours of the line: a light core on a dark border, visible on any photo.
    static QColor coreColor() { return QColor(255, 255, 255); }
    static QColor borderColor() { return QColor(0, 0, 0, 150); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followCanvas();

    QPointer<AKPaintView> m_canvas;
    QImage m_mask;
    QList<QLineF> m_segments;
    bool m_segmentsDue = false;
};
