#include "screen/ZoomController.h"

#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "effects/CoreFilterObject.h"
#include "l10n/LocalizedFormat.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewController.h"
#include "screen/ScreenState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

ZoomController::ZoomController(Surface surface, QObject *parent)
    : QObject(parent), m_s(std::move(surface)), m_detail(new DetailPreview(this))
{
    m_fittedAfter = m_s.after->image();
    m_fittedBefore = m_s.before->image();
    // Whatever the screen shows in its views (a preview, the photo after a reset, the unedited
    // photo) is a fitted image: zoomed, its visible part is shown instead.
    for (ImageView *view : {m_s.after, m_s.before})
        connect(view, &ImageView::imageChanged, this, [this, view] { viewImageChanged(view); });
    // The area gets what its views leave to it; the views are watched too, for the events that
    // are not handed on (a wheel event that was not sent by the server).
    for (QWidget *watched : pointerViews())
        watched->installEventFilter(this);
    m_s.root->installEventFilter(this);
    // The detail follows every live preview asked for: a stroke, a setting.
    connect(m_s.preview, &PreviewController::requested, this, [this] {
        capturePreview();
        requestDetail();
    });
    connect(m_detail, &DetailPreview::ready, this, &ZoomController::detailReady);
    // The zoom beside the photo's size in its information bar.
    m_readout = new QLabel;
    m_readout->setObjectName(QStringLiteral("txtZoomLevel"));
    m_readout->setStyleSheet(QStringLiteral("color: #9a9aa6;"));
    m_s.placeReadout(m_readout);
    connect(this, &ZoomController::viewChanged, this, &ZoomController::setLocalizedStrings);
    setLocalizedStrings();
    // A space bar released while another window had the keys never tells us.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) {
                    endPan();
                    setSpaceHeld(false);
                }
            });
}

ZoomController::~ZoomController() = default;

void ZoomController::setLocalizedStrings()
{
    if (!m_readout)
        return;
    const QString percent = QString::number(std::lround(m_state.scale() * 100));
    m_readout->setText(m_state.hasPicture()
                           ? LocalizedFormat::format(m_s.text("ZOOM_LEVEL"), {percent})
                           : QString());
}

bool ZoomController::canZoom() const
{
    return m_s.state->hasPhoto() && m_state.hasPicture() && m_s.area->isVisible();
}

void ZoomController::pictureFitted()
{
    const ZoomState before = m_state;
    QWidget *area = m_s.area;
    const QImage &photo = m_s.document->photo();
    const QRectF fitted = ZoomState::fittedFrame(QSizeF(photo.size()), area->size());
    // The views' own fitted frame: whole points, the origin rounded.
    const QRectF viewFrame(qRound(fitted.x()), qRound(fitted.y()), int(fitted.width()),
                           int(fitted.height()));
    m_state.setPicture(photo.size(), QSizeF(area->size()), viewFrame, area->devicePixelRatioF());
    if (std::exchange(m_photoKey, photo.cacheKey()) != photo.cacheKey()) {
        m_state.fit();
        m_detail->forget();
        m_shown = {};
    }
    // The screen has just laid the views over the fitted frame.
    if (isZoomed()) {
        layOut();
        requestDetail();
    }
    setLocalizedStrings();
    if (before.isFit() != m_state.isFit() || before.scale() != m_state.scale() ||
        before.pictureFrame() != m_state.pictureFrame())
        Q_EMIT viewChanged();
}

void ZoomController::fit()
{
    const ZoomState before = m_state;
    m_state.fit();
    changed(before);
}

void ZoomController::zoomTo(double scale)
{
    zoomAround(scale, m_state.centre());
}

void ZoomController::zoomIn()
{
    zoomTo(m_state.nextLevel(1));
}

void ZoomController::zoomOut()
{
    zoomTo(m_state.nextLevel(-1));
}

void ZoomController::zoomAround(double scale, QPointF areaPoint)
{
    if (!canZoom())
        return;
    const ZoomState before = m_state;
    m_state.zoomTo(scale, areaPoint);
    changed(before);
}

void ZoomController::panBy(QPointF delta)
{
    if (!canZoom())
        return;
    const ZoomState before = m_state;
    m_state.panBy(delta);
    changed(before);
}

void ZoomController::changed(const ZoomState &before)
{
    if (before.isFit() == m_state.isFit() && before.pictureFrame() == m_state.pictureFrame())
        return;
    layOut();
    requestDetail();
    Q_EMIT viewChanged();
}

void ZoomController::layOut()
{
    AKPaintView *canvas = m_s.canvas;
    const QRect fitted = m_state.fittedViewFrame();
    const QRect visible = m_state.visiblePart();
    if (m_state.isFit()) {
        // As the screen fits them.
        m_s.before->setGeometry(fitted);
        canvas->setGeometry(QRectF(fitted));
        m_s.after->setGeometry(fitted);
        m_s.tracking->setGeometry(fitted);
    } else {
        m_s.before->setGeometry(visible);
        m_s.after->setGeometry(visible);
        m_s.tracking->setGeometry(visible);
        // The canvas keeps its picture's size: the mask stays the fitted one.
        canvas->setViewGeometry(QSizeF(fitted.size()), m_state.pictureFrame(), visible);
    }
    showImages();
}

void ZoomController::showImages()
{
    showImage(m_s.after);
    showImage(m_s.before);
}

void ZoomController::showImage(ImageView *view)
{
    const bool after = view == m_s.after;
    const QImage &fitted = after ? m_fittedAfter : m_fittedBefore;
    if (m_state.isFit()) {
        setViewImage(view, fitted);
        return;
    }
    // The before view, and the after view after a reset, show the photo itself: so does the
    // detail then.
    const bool unedited = !after || fitted.cacheKey() == m_s.preview->photo().cacheKey();
    setViewImage(view, assembled(fitted, unedited));
}

QSize ZoomController::pictureSize() const
{
    const QSize photo = m_state.photoSize();
    const double scale = m_state.scale();
    if (scale >= 1.0)
        return photo;
    return {std::max(1, int(std::lround(photo.width() * scale))),
            std::max(1, int(std::lround(photo.height() * scale)))};
}

QRect ZoomController::detailRegion() const
{
    const QRectF frame = m_state.pictureFrame();
    const QSize picture = pictureSize();
    if (frame.isEmpty() || picture.isEmpty())
        return {};
    const double kx = picture.width() / frame.width(), ky = picture.height() / frame.height();
    const QRectF visible(m_state.visiblePart());
    const QRectF inPicture((visible.left() - frame.left()) * kx, (visible.top() - frame.top()) * ky,
                           visible.width() * kx, visible.height() * ky);
    return inPicture.toAlignedRect().intersected(QRect(QPoint(0, 0), picture));
}

QRectF ZoomController::areaRectOf(const QRect &pictureRegion) const
{
    const QRectF frame = m_state.pictureFrame();
    const QSize picture = pictureSize();
    const double kx = frame.width() / picture.width(), ky = frame.height() / picture.height();
    return {frame.left() + pictureRegion.left() * kx, frame.top() + pictureRegion.top() * ky,
            pictureRegion.width() * kx, pictureRegion.height() * ky};
}

bool ZoomController::detailFits(const DetailPreview::Detail &detail) const
{
    return !detail.isNull() && detail.photoKey == m_s.document->photo().cacheKey() &&
           detail.pictureSize == pictureSize();
}

QImage ZoomController::assembled(const QImage &fitted, bool unedited) const
{
    const QRect visible = m_state.visiblePart();
    if (fitted.isNull() || visible.isEmpty())
        return {};
    const double dpr = m_state.devicePixelRatio();
    const QSize pixels(qRound(visible.width() * dpr), qRound(visible.height() * dpr));
    const bool fits = detailFits(m_shown);
    const QImage &detail = unedited ? m_shown.photo : m_shown.composite;
    const bool alpha = fitted.hasAlphaChannel() || (fits && detail.hasAlphaChannel());
    QImage out(pixels, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    const QPointF origin = visible.topLeft();
    const QRectF detailRect = fits ? areaRectOf(m_shown.region).translated(-origin) : QRectF();
    if (!detailRect.contains(QRectF(QPointF(0, 0), QSizeF(visible.size())))) {
        // The fitted image stood for the whole picture frame.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(m_state.pictureFrame().translated(-origin), fitted);
    }
    if (fits) {
        // Whole device pixels per picture pixel are shown as blocks, at 100 % one to one.
        const double perPixel = detailRect.width() * dpr / m_shown.region.width();
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              std::abs(perPixel - std::round(perPixel)) > 1e-9);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(detailRect, detail);
    }
    return out;
}

void ZoomController::capturePreview()
{
    m_mask = m_s.preview->mask();
    // What the live preview was last asked with; the panel's own before it was asked at all.
    m_settings = m_s.preview->newestSettings();
    if (!m_settings)
        m_settings = m_s.document->settings();
}

void ZoomController::requestDetail()
{
    if (!isZoomed() || !canZoom())
        return;
    if (!m_settings)
        capturePreview();
    DetailPreview::Request request;
    request.photo = m_s.document->photo();
    request.pictureSize = pictureSize();
    request.region = detailRegion();
    request.mask = m_mask;
    request.settings = m_settings;
    if (request.region.isEmpty())
        return;
    m_detail->request(std::move(request));
}

void ZoomController::detailReady(const DetailPreview::Detail &detail)
{
    if (detail.photoKey != m_s.document->photo().cacheKey())
        return;
    m_shown = detail;
    if (isZoomed())
        showImages();
    Q_EMIT detailShown();
}

void ZoomController::setViewImage(ImageView *view, const QImage &image)
{
    if (!view || view->image().cacheKey() == image.cacheKey())
        return;
    m_settingImages = true;
    view->setImage(image);
    m_settingImages = false;
}

void ZoomController::viewImageChanged(ImageView *view)
{
    if (m_settingImages)
        return;
    if (view == m_s.after)
        m_fittedAfter = view->image();
    else
        m_fittedBefore = view->image();
    if (isZoomed())
        showImage(view);
}

// --- input ---

bool ZoomController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_s.root) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Watched only: the key goes on to the screen's handler as it came.
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                setSpaceHeld(event->type() == QEvent::KeyPress);
        }
        return false;
    }
    const QEvent::Type type = event->type();
    // Asked only for the pointer's events: others come while a view is being destroyed, when
    // the screen's typed pointers to it may no longer be read.
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    // A move matters only to a pan, and a stroke sends many.
    if (type == QEvent::MouseMove && !m_panning)
        return false;
    auto *view = qobject_cast<QWidget *>(watched);
    if (!view || !pointerViews().contains(view))
        return false;
    switch (type) {
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent *>(event), view);
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool middle = mouse->button() == Qt::MiddleButton;
        const bool spaceDrag = mouse->button() == Qt::LeftButton && m_spaceHeld;
        if (m_panning || !(middle || spaceDrag) || !canZoom())
            return false;
        beginPan(mouse->globalPosition(), mouse->button());
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_panning)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF at = mouse->globalPosition();
        const QPointF delta = at - m_panFrom;
        m_panFrom = at;
        panBy(delta);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_panning || mouse->button() != m_panButton)
            return false;
        endPan();
        return true;
    }
    default:
        return false;
    }
}

QList<QWidget *> ZoomController::pointerViews() const
{
    return {m_s.area, m_s.canvas, m_s.tracking, m_s.after, m_s.before};
}

bool ZoomController::wheel(QWheelEvent *event, QWidget *view)
{
    if (!canZoom())
        return false;
    const QPointF at = view->mapTo(m_s.area, event->position());
    const bool touchpad = !event->pixelDelta().isNull() ||
                          (event->pointingDevice() &&
                           event->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad);
    if (touchpad && !(event->modifiers() & Qt::ControlModifier)) {
        // Two fingers move the picture as they move.
        panBy(QPointF(event->pixelDelta()));
        return true;
    }
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return false;
    zoomAround(m_state.wheelTarget(notches), at);
    return true;
}

void ZoomController::setSpaceHeld(bool held)
{
    if (held == m_spaceHeld)
        return;
    m_spaceHeld = held;
    updateCanvasCursor();
}

void ZoomController::beginPan(QPointF globalPoint, Qt::MouseButton button)
{
    m_panning = true;
    m_panButton = button;
    m_panFrom = globalPoint;
    updateCanvasCursor();
}

void ZoomController::endPan()
{
    if (!m_panning)
        return;
    m_panning = false;
    m_panButton = Qt::NoButton;
    updateCanvasCursor();
}

void ZoomController::updateCanvasCursor()
{
    AKPaintView *canvas = m_s.canvas;
    if (!canvas)
        return;
    // Held space or a drag in progress: a press is a pan, never a stroke.
    canvas->setStrokesSuspended(m_spaceHeld || m_panning,
                                m_panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}
