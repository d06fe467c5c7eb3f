#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// Where the photo shows in the preview area: fitted (the default, the frame of the fitted
// photo), or at a scale of screen pixels per photo pixel (1: 100 %, every photo pixel on one
// device pixel) with the picture's top-left corner shown at a whole point (kept exact inside,
// so that zooming about a point does not drift). A zoomed picture never
// leaves a gap at an edge it overflows; one smaller than the area is centred. Coordinates are
// the area's points.
class ZoomState
{
public:
    // The steps of zoom in and out, screen pixels per photo pixel.
    static constexpr double kLevels[] = {1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                                         2.0 / 3,  1.0,     1.5,     2.0,     3.0,     4.0};
    static constexpr double kLargest = 4.0;

    // The fitted photo's frame inside a preview area: aspect fit into the area's whole points,
    // centred, not rounded.
    static QRectF fittedFrame(QSizeF imageSize, QSizeF previewArea);

    // The photo, the area and the fitted frame in it (as the screen fits it). A new photo size
    // goes back to the fitted view; otherwise the zoom stays and the photo point at the area's
    // centre stays there.
    void setPicture(QSize photoPixels, QSizeF area, const QRectF &fittedFrame, double dpr);
    bool hasPicture() const { return !m_photo.isEmpty() && !m_area.isEmpty(); }
    QSize photoSize() const { return m_photo; }
    QSizeF areaSize() const { return m_area; }
    double devicePixelRatio() const { return m_dpr; }

    bool isFit() const { return m_fit; }
    double scale() const { return m_fit ? fitScale() : m_scale; }
    double fitScale() const;
    // Zooming out stops at the fitted view (or at 100 % for a photo fitted larger than that);
    // zooming in at 400 % (or the fitted view when it is larger).
    double minScale() const;
    double maxScale() const;

    void fit();
    // The new scale with the photo point under `anchor` kept under it (clamped to the limits;
    // the fitted scale is the fitted view).
    void zoomTo(double scale, QPointF anchor);
    void zoomToCentre(double scale) { zoomTo(scale, centre()); }
    // The next level of the table above (direction > 0) or below the current scale.
    double nextLevel(int direction) const;
    // The scale a turn of the wheel by `notches` asks for: four notches double it; a turn that
    // passes the fitted view, 100 % or 200 % stops there.
    double wheelTarget(double notches) const;
    // Moves the picture by `delta` points, within the limits.
    void panBy(QPointF delta);

    // The whole picture's frame: the fitted frame, or the magnified picture (may overflow).
    QRectF pictureFrame() const;
    // The part of the area the picture covers, in whole points.
    QRect visiblePart() const;
    // The fitted view's frame as the screen places its views (whole points, origin rounded).
    QRect fittedViewFrame() const;
    QPointF centre() const { return {m_area.width() / 2, m_area.height() / 2}; }
    // Photo pixel coordinates of an area point and back.
    QPointF photoPointAt(QPointF areaPoint) const;
    QPointF areaPointAt(QPointF photoPoint) const;

private:
    // Points per photo pixel.
    double pointsPerPixel() const { return scale() / m_dpr; }
    QPointF clampedOrigin(QPointF origin, double scale) const;
    // The whole picture's size in points at `scale`.
    QSizeF frameSize(double scale) const;
    QPointF shownOrigin() const;

    QSize m_photo;
    QSizeF m_area;
    QRectF m_fitted;
    double m_dpr = 1.0;
    bool m_fit = true;
    double m_scale = 1.0;
    QPointF m_origin; // exact; the frame shows it rounded
};
