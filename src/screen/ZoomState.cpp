/*
 * Keeps the geometry of a photo in the preview area: a scale in device pixels per photo pixel and
 * the picture's origin in area points. setPicture supplies the sizes; zooming and panning then
 * move the origin, which passes through clampedOrigin so that no needless gap opens at an edge.
 * The fitted view is a mode of its own that uses the frame handed in. The exact origin is stored,
 * and rounding to whole points happens only when a frame is read.
 */
#include "screen/ZoomState.h"

#include "imagefiles/FileUtils.h"

#include <algorithm>
#include <cmath>

QRectF ZoomState::fittedFrame(QSizeF imageSize, QSizeF previewArea)
{
    // The area is cut to whole points before fitting; a result 600 wide in an area of 800 starts
    // at x = 100.
    const float W = float(int(previewArea.width()));
    const float H = float(int(previewArea.height()));
    const QSizeF fitted =
        FileUtils::sharedUtils().getAspectFitModeSizeWithsize(imageSize, QSizeF(W, H));
    return {(W - fitted.width()) * 0.5, (H - fitted.height()) * 0.5, fitted.width(),
            fitted.height()};
}

namespace {
// Scales this close count as the same (a level reached by the wheel, the fitted view).
constexpr double kSameScale = 1e-6;

bool same(double a, double b)
{
    // The tolerance grows with the larger scale: near 2.0 it is 2e-6.
    return std::abs(a - b) <= kSameScale * std::max(a, b);
}
} // namespace

void ZoomState::setPicture(QSize photoPixels, QSizeF area, const QRectF &fittedFrame, double dpr)
{
    dpr = dpr > 0 ? dpr : 1.0;
    const bool newPhoto = photoPixels != m_photo;
    // The photo point at the area's centre has to be read before the members below are
    // overwritten.
    const QPointF kept = (!newPhoto && !m_fit && hasPicture())
                             ? (centre() - m_origin) / pointsPerPixel()
                             : QPointF();
    m_photo = photoPixels;
    m_fitted = fittedFrame;
    m_dpr = dpr;
    m_area = area;
    if (newPhoto || !hasPicture()) {
        fit();
        return;
    }
    if (m_fit)
        return;
    // The limits depend on the fitted frame and the pixel ratio, so a scale that was valid before
    // may now lie outside them.
    m_scale = std::clamp(m_scale, minScale(), maxScale());
    if (same(m_scale, fitScale())) {
        fit();
        return;
    }
    m_origin = clampedOrigin(centre() - kept * pointsPerPixel(), m_scale);
}

double ZoomState::fitScale() const
{
    if (m_photo.isEmpty())
        return 1.0;
    // A photo 4000 pixels wide, fitted to 800 points at a ratio of 2, gives 0.4.
    return m_fitted.width() / m_photo.width() * m_dpr;
}

double ZoomState::minScale() const
{
    // A small photo fitted above 100 % can still be zoomed out to 100 %.
    return std::min(fitScale(), 1.0);
}

double ZoomState::maxScale() const
{
    return std::max(fitScale(), kLargest);
}

void ZoomState::fit()
{
    m_fit = true;
    m_scale = fitScale();
    m_origin = m_fitted.topLeft();
}

void ZoomState::zoomTo(double scale, QPointF anchor)
{
    // Written as a negation so that NaN is refused too.
    if (!hasPicture() || !(scale > 0))
        return;
    scale = std::clamp(scale, minScale(), maxScale());
    if (same(scale, fitScale())) {
        fit();
        return;
    }
    // Products of wheel steps land on the levels only up to rounding.
    for (double level : kLevels) {
        if (same(scale, level))
            scale = level;
    }
    // From the exact corner, so that turns of the wheel add no rounding to each other.
    const QPointF photoPoint = (anchor - m_origin) / pointsPerPixel();
    m_fit = false;
    m_scale = scale;
    // With the origin at -100 and the anchor at 300, half a point per pixel puts photo point 800
    // there; at one point per pixel the origin becomes -500, before clamping.
    m_origin = clampedOrigin(anchor - photoPoint * pointsPerPixel(), scale);
}

double ZoomState::nextLevel(int direction) const
{
    const double now = scale();
    if (direction > 0) {
        // The first match is the nearest only while the levels are in ascending order.
        for (double level : kLevels) {
            if (level > now && !same(level, now))
                return std::min(level, maxScale());
        }
        return maxScale();
    }
    double below = minScale();
    for (double level : kLevels) {
        if (level < now && !same(level, now))
            below = level;
    }
    // The fitted view is a stop on the way out, between the levels around it.
    const double fitted = fitScale();
    if (fitted < now && !same(fitted, now))
        below = std::max(below, fitted);
    return std::max(below, minScale());
}

double ZoomState::wheelTarget(double notches) const
{
    const double now = scale();
    // Four notches double the scale; one notch from 1.0 gives about 1.19.
    double target = std::clamp(now * std::pow(2.0, notches / 4.0), minScale(), maxScale());
    // Each stop crossed pulls the target nearer to the current scale, so the nearest one wins in
    // whatever order they are listed: from 0.5 towards 3.0 the result is 1.0.
    for (double stop : {fitScale(), 1.0, 2.0}) {
        const bool passes = (now < stop && target > stop) || (now > stop && target < stop);
        if (passes && !same(now, stop))
            target = stop;
    }
    return target;
}

void ZoomState::panBy(QPointF delta)
{
    if (m_fit || !hasPicture())
        return;
    m_origin = clampedOrigin(m_origin + delta, m_scale);
}

QSizeF ZoomState::frameSize(double scale) const
{
    return QSizeF(m_photo.width() * scale / m_dpr, m_photo.height() * scale / m_dpr);
}

QPointF ZoomState::clampedOrigin(QPointF origin, double scale) const
{
    const QSizeF size = frameSize(scale);
    const double w = size.width();
    const double h = size.height();
    const auto axis = [](double at, double picture, double area) {
        // Centred when it fits; else no gap at either edge.
        if (picture <= area)
            return (area - picture) / 2;
        // A picture of 1200 in an area of 800 may start anywhere from -400 to 0.
        return std::clamp(at, area - picture, 0.0);
    };
    return {axis(origin.x(), w, m_area.width()), axis(origin.y(), h, m_area.height())};
}

QPointF ZoomState::shownOrigin() const
{
    // Whole points, still without a gap at an edge the picture overflows.
    const QSizeF size = frameSize(m_scale);
    const double w = size.width();
    const double h = size.height();
    const auto axis = [](double at, double picture, double area) {
        const double whole = std::round(at);
        // Rounding the lower limit up keeps it whole without uncovering the far edge: for 1000.5
        // in 800 it is -200, not -201.
        return picture <= area ? whole : std::clamp(whole, std::ceil(area - picture), 0.0);
    };
    return {axis(m_origin.x(), w, m_area.width()), axis(m_origin.y(), h, m_area.height())};
}

QRectF ZoomState::pictureFrame() const
{
    if (m_fit)
        return m_fitted;
    return {shownOrigin(), frameSize(m_scale)};
}

QRect ZoomState::visiblePart() const
{
    if (m_fit)
        return fittedViewFrame();
    const QRectF shown = pictureFrame().intersected(QRectF(QPointF(0, 0), m_area));
    if (shown.isEmpty())
        return {};
    // The origin is whole; the far edges are cut to whole points inside the picture.
    const int left = int(std::round(shown.left()));
    const int top = int(std::round(shown.top()));
    return {left, top, int(std::floor(shown.right())) - left,
            int(std::floor(shown.bottom())) - top};
}

QRect ZoomState::fittedViewFrame() const
{
    return {qRound(m_fitted.x()), qRound(m_fitted.y()), int(m_fitted.width()),
            int(m_fitted.height())};
}

QPointF ZoomState::photoPointAt(QPointF areaPoint) const
{
    const double perPixel = pointsPerPixel();
    if (!(perPixel > 0))
        return {};
    // Measured from the rounded frame, which is where the picture is shown, not from the exact
    // origin.
    return (areaPoint - pictureFrame().topLeft()) / perPixel;
}

QPointF ZoomState::areaPointAt(QPointF photoPoint) const
{
    return pictureFrame().topLeft() + photoPoint * pointsPerPixel();
}
