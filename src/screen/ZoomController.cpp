#include "screen/ZoomController.h"

#include "controls/ImageView.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"
#include "screen/ScreenState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>

ZoomController::ZoomController(MainScreenVC *screen, QObject *parent)
    : QObject(parent), m_screen(screen)
{
    m_fittedAfter = screen->imgvwAfterBokesh->image();
    m_fittedBefore = screen->imgvwBeforeBokesh->image();
    // Whatever the screen shows in its views (a preview, the photo after a reset, the unedited
    // photo) is a fitted image: zoomed, its visible part is shown instead.
    for (ImageView *view : {screen->imgvwAfterBokesh.data(), screen->imgvwBeforeBokesh.data()})
        connect(view, &ImageView::imageChanged, this, [this, view] { viewImageChanged(view); });
    // The area gets what its views leave to it; the views are watched too, for the events that
    // are not handed on (a wheel event that was not sent by the server).
    for (QWidget *watched : pointerViews())
        watched->installEventFilter(this);
    screen->view()->installEventFilter(this);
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

bool ZoomController::canZoom() const
{
    return m_screen->screenState()->hasPhoto() && m_state.hasPicture() &&
           m_screen->vwPreviewContainer->isVisible();
}

void ZoomController::pictureFitted()
{
    const ZoomState before = m_state;
    QWidget *area = m_screen->vwPreviewContainer;
    const QImage &photo = m_screen->inputImage();
    const QRectF fitted = MainScreenVC::fittedFrameForImage(QSizeF(photo.size()), area->size());
    // The views' own fitted frame: whole points, the origin rounded.
    const QRectF viewFrame(qRound(fitted.x()), qRound(fitted.y()), int(fitted.width()),
                           int(fitted.height()));
    m_state.setPicture(photo.size(), QSizeF(area->size()), viewFrame, area->devicePixelRatioF());
    if (std::exchange(m_photoKey, photo.cacheKey()) != photo.cacheKey())
        m_state.fit();
    // The screen has just laid the views over the fitted frame.
    if (isZoomed())
        layOut();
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
    Q_EMIT viewChanged();
}

void ZoomController::layOut()
{
    MainScreenVC *s = m_screen;
    AKPaintView *canvas = s->paintView();
    const QRect fitted = m_state.fittedViewFrame();
    const QRect visible = m_state.visiblePart();
    if (m_state.isFit()) {
        // As the screen fits them.
        s->imgvwBeforeBokesh->setGeometry(fitted);
        canvas->setGeometry(QRectF(fitted));
        s->imgvwAfterBokesh->setGeometry(fitted);
        s->touchDrawView->setGeometry(fitted);
    } else {
        s->imgvwBeforeBokesh->setGeometry(visible);
        s->imgvwAfterBokesh->setGeometry(visible);
        s->touchDrawView->setGeometry(visible);
        // The canvas keeps its picture's size: the mask stays the fitted one.
        canvas->setViewGeometry(QSizeF(fitted.size()), m_state.pictureFrame(), visible);
    }
    showImages();
}

void ZoomController::showImages()
{
    if (m_state.isFit()) {
        setViewImage(m_screen->imgvwAfterBokesh, m_fittedAfter);
        setViewImage(m_screen->imgvwBeforeBokesh, m_fittedBefore);
        return;
    }
    setViewImage(m_screen->imgvwAfterBokesh, magnified(m_fittedAfter));
    setViewImage(m_screen->imgvwBeforeBokesh, magnified(m_fittedBefore));
}

QImage ZoomController::magnified(const QImage &fitted) const
{
    const QRect visible = m_state.visiblePart();
    if (fitted.isNull() || visible.isEmpty())
        return {};
    const double dpr = m_state.devicePixelRatio();
    const QSize pixels(qRound(visible.width() * dpr), qRound(visible.height() * dpr));
    QImage out(pixels, fitted.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The fitted image stood for the whole picture frame.
    painter.drawImage(m_state.pictureFrame().translated(-QPointF(visible.topLeft())), fitted);
    return out;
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
    if (view == m_screen->imgvwAfterBokesh)
        m_fittedAfter = view->image();
    else
        m_fittedBefore = view->image();
    if (isZoomed())
        setViewImage(view, magnified(view->image()));
}

// --- input ---

bool ZoomController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen->view()) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Watched only: the key goes on to the screen's handler as it came.
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                setSpaceHeld(event->type() == QEvent::KeyPress);
        }
        return false;
    }
    auto *view = qobject_cast<QWidget *>(watched);
    if (!view || !pointerViews().contains(view))
        return false;
    switch (event->type()) {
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
    MainScreenVC *s = m_screen;
    return {s->vwPreviewContainer, s->paintView(), s->touchDrawView, s->imgvwAfterBokesh,
            s->imgvwBeforeBokesh};
}

bool ZoomController::wheel(QWheelEvent *event, QWidget *view)
{
    if (!canZoom())
        return false;
    const QPointF at = view->mapTo(m_screen->vwPreviewContainer, event->position());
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
    AKPaintView *canvas = m_screen->paintView();
    if (!canvas)
        return;
    // Held space or a drag in progress: a press is a pan, never a stroke.
    canvas->setStrokesSuspended(m_spaceHeld || m_panning,
                                m_panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}
