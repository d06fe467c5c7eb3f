/*
 * Turns left-button strokes on the canvas into steps of the paint session and keeps the picture
 * and the brush state in line with that list. A widget point becomes a fraction of the shown
 * picture, is recorded with the current brush settings as a step, and is then drawn from the list.
 * Clearing and restoring swap the session's list and drop what was left waiting for the earlier
 * one. Code that touches the GL buffer runs between beginCanvasDrawing and endCanvasDrawing; when
 * the first returns false, the list and brush state are still brought up to date and the painting
 * waits for a context.
 */
#include "paint/AKPaintView.h"

#include "effects/Utils.h"
#include "paint/AKPaintControl.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <algorithm>
#include <utility>

AKPaintView::AKPaintView(QWidget *parent) : QOpenGLWidget(parent)
{
    // Has to happen before the widget creates its context; a format set later has no effect on it.
    setFormat(defaultPixelFormat());
    // Blend over the widgets below instead of being drawn under them.
    setAttribute(Qt::WA_AlwaysStackOnTop);
    // The picture is kept in the own colour buffer; the widget's buffer is redrawn whole.
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    // Drags are recorded from our own button state, whatever the move events carry.
    setMouseTracking(true);
    m_mouseTimer.setInterval(100);
    connect(&m_mouseTimer, &QTimer::timeout, this, &AKPaintView::checkMouseAfterDelay);
}

AKPaintView::~AKPaintView()
{
    // The base class destroys the context after this class's members are gone, so its signals are
    // cut off first; otherwise a slot could run on a half-destroyed canvas.
    if (QOpenGLContext *ctx = context())
        disconnect(ctx, nullptr, this, nullptr);
    releaseGL(false);
}

QSurfaceFormat AKPaintView::defaultPixelFormat()
{
    static const QSurfaceFormat format = [] {
        QSurfaceFormat f;
        f.setRenderableType(QSurfaceFormat::OpenGL);
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setVersion(2, 1);
        f.setRedBufferSize(8);
        f.setGreenBufferSize(8);
        f.setBlueBufferSize(8);
        f.setAlphaBufferSize(8);
        f.setDepthBufferSize(0);
        f.setStencilBufferSize(0);
        f.setSamples(0);
        f.setSwapInterval(1);
        return f;
    }();
    return format;
}

// Leaves the magnified view. The position is rounded and the size truncated: a frame at x 10.6,
// 300.7 wide, puts a 300 wide widget at x 11, while boundsSize keeps answering 300.7.
void AKPaintView::setGeometry(const QRectF &frame)
{
    m_exactFrame = frame.size();
    m_magnified = false;
    m_shownRect = QRectF();
    QWidget::setGeometry(QRect(QPoint(qRound(frame.x()), qRound(frame.y())),
                               QSize(int(frame.width()), int(frame.height()))));
    update();
    Q_EMIT viewGeometryChanged();
}

void AKPaintView::setViewGeometry(QSizeF pictureSize, const QRectF &pictureFrame,
                                  const QRect &visiblePart)
{
    // The fields are set before the widget's geometry because that call can deliver a resize event
    // at once, and its handlers may ask for boundsSize.
    m_exactFrame = pictureSize;
    m_magnified = true;
    // From the parent's coordinates to the widget's: a picture frame at x -50 with the visible
    // part starting at x 0 gives a shown rectangle at x -50, so the widget's left edge is 50
    // points into the picture.
    m_shownRect = pictureFrame.translated(-QPointF(visiblePart.topLeft()));
    QWidget::setGeometry(visiblePart);
    update();
    Q_EMIT viewGeometryChanged();
}

QSizeF AKPaintView::boundsSize() const
{
    // The exact frame counts only while its truncated size is the widget's. If something else
    // resizes the widget from 300 to 400 points wide, the stored 300.7 is out of date and the
    // widget's own size is used.
    if (m_magnified || QSize(int(m_exactFrame.width()), int(m_exactFrame.height())) == size())
        return m_exactFrame;
    return QSizeF(size());
}

QRectF AKPaintView::shownRect() const
{
    if (m_magnified && !m_shownRect.isEmpty())
        return m_shownRect;
    return QRectF(QPointF(0, 0), boundsSize());
}

double AKPaintView::viewScale() const
{
    const QSizeF bounds = boundsSize();
    return bounds.width() > 0 ? shownRect().width() / bounds.width() : 1.0;
}

QPointF AKPaintView::fractionAt(QPointF widgetPoint) const
{
    const QRectF shown = shownRect();
    // With the picture shown at (-50, 0) and 2000 x 1000 points large, the widget point (450, 250)
    // is (500, 250) in the picture and becomes (0.25, 0.25).
    return Utils::sharedUtils().convertedPointToPercentBase(widgetPoint - shown.topLeft(),
                                                            shown.size());
}

void AKPaintView::setViewOpacity(float opacity)
{
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_viewOpacity)
        return;
    m_viewOpacity = opacity;
    update();
}

void AKPaintView::setBrush(const QImage &brush)
{
    m_brush = brush;
}

void AKPaintView::setBrushColor(const QColor &color)
{
    m_brushColor = color;
}

void AKPaintView::setPointSize(float pointSize)
{
    m_pointSize = pointSize;
}

void AKPaintView::setBrushPixelStep(float brushPixelStep)
{
    m_brushPixelStep = brushPixelStep;
}

// Looks up no stamp. adoptStep takes an unchanged hardness and alpha to mean that m_brush already
// fits, so whoever changes the hardness here must also pass the matching stamp to setBrush.
void AKPaintView::setHardness(float hardness)
{
    m_hardness = hardness;
}

void AKPaintView::setEraser(bool eraser)
{
    m_eraser = eraser;
}

void AKPaintView::setPointAlpha(float pointAlpha)
{
    m_pointAlpha = pointAlpha;
}

// --- mouse to steps ---

std::shared_ptr<AKPaintStep> AKPaintView::paintStepFromPoint(QPointF fromPoint,
                                                             QPointF toPoint) const
{
    auto step = AKPaintStep::initWithColor(m_brushColor, fromPoint, toPoint, m_pointSize,
                                           m_hardness, m_eraser, m_pointAlpha, m_brushPixelStep);
    // Makes the scale 1 on a canvas of this width; on one of another width the recorded sizes
    // shrink or grow with it.
    step->setCanvasWidth(boundsSize().width());
    return step;
}

void AKPaintView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_strokesSuspended) {
        QOpenGLWidget::mousePressEvent(event);
        return;
    }
    beginStroke(event->position());
}

void AKPaintView::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button held. Both the stroke flag and the event's
    // own button state must agree before a move paints.
    if (!m_leftButtonDown || !(event->buttons() & Qt::LeftButton)) {
        QOpenGLWidget::mouseMoveEvent(event);
        return;
    }
    continueStroke(event->position());
}

void AKPaintView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_leftButtonDown) {
        QOpenGLWidget::mouseReleaseEvent(event);
        return;
    }
    endStroke(event->position());
}

void AKPaintView::beginStroke(QPointF widgetPoint)
{
    m_leftButtonDown = true;
    mouseDown(widgetPoint);
}

void AKPaintView::continueStroke(QPointF widgetPoint)
{
    if (m_leftButtonDown)
        mouseDragged(widgetPoint);
}

void AKPaintView::endStroke()
{
    // The flag falls before mouseUp emits strokeEnded, so a slot that asks isStroking gets false,
    // and a second call ends nothing twice.
    if (!std::exchange(m_leftButtonDown, false))
        return;
    mouseUp();
}

void AKPaintView::endStroke(QPointF widgetPoint)
{
    if (!std::exchange(m_leftButtonDown, false))
        return;
    mouseUp(widgetPoint);
}

void AKPaintView::appendStep(std::shared_ptr<AKPaintStep> step)
{
    if (!step)
        return;
    // Comes before addStep because a replay paints from the session's list, and the new step is to
    // be drawn once, by drawNewestStep.
    if (m_pictureStale && beginCanvasDrawing())
        endCanvasDrawing();
    m_paintSession.addStep(std::move(step));
    drawNewestStep();
}

void AKPaintView::showEvent(QShowEvent *event)
{
    // A repaint asked for while hidden (or hidden again before it ran) is dropped; the widget
    // would show its last picture, made with an older opacity.
    update();
    QOpenGLWidget::showEvent(event);
}

void AKPaintView::hideEvent(QHideEvent *event)
{
    // A hidden canvas gets no release; the next press starts a new stroke.
    m_leftButtonDown = false;
    QOpenGLWidget::hideEvent(event);
}

void AKPaintView::mouseDown(QPointF location)
{
    // A stroke lands on the picture of the canvas's present size.
    if (m_pictureStale && beginCanvasDrawing())
        endCanvasDrawing();
    m_firstLocation = fractionAt(location);
    // A press is a segment of no length, so a click without a drag still leaves one stamp.
    m_paintSession.addStep(paintStepFromPoint(m_firstLocation, m_firstLocation));
    m_lastPointStamped = true;
    drawNewestStep();
}

void AKPaintView::mouseDragged(QPointF location)
{
    const QPointF p = fractionAt(location);
    // Recorded before m_firstLocation moves on, so that each segment starts where the one before
    // it ended.
    m_paintSession.addStep(paintStepFromPoint(m_firstLocation, p));
    // A segment of no length is one stamp on its point.
    m_lastPointStamped = p == m_firstLocation;
    m_firstLocation = p;
    drawNewestStep();
    Q_EMIT strokeMoved();
}

void AKPaintView::mouseUp(std::optional<QPointF> location)
{
    // The stroke reaches the release point, and a stamp covers its end.
    if (location) {
        // Press at A, drag to B and release at C record A-A, A-B, B-C and C-C. A release where the
        // press was adds nothing, since that point already has its stamp.
        const QPointF p = fractionAt(*location);
        if (p != m_firstLocation) {
            m_paintSession.addStep(paintStepFromPoint(m_firstLocation, p));
            m_firstLocation = p;
            m_lastPointStamped = false;
            drawNewestStep();
        }
    }
    if (!m_lastPointStamped) {
        m_paintSession.addStep(paintStepFromPoint(m_firstLocation, m_firstLocation));
        m_lastPointStamped = true;
        drawNewestStep();
    }
    Q_EMIT strokeEnded();
}

// --- clearing and restoring ---

void AKPaintView::removeAllPixelsDrawed()
{
    if (!beginCanvasDrawing()) {
        // Without a context only the brush state follows the steps.
        m_brush = AKPaintControl::brushImageWithHardness(m_hardness, m_eraser, 1.0f);
        adoptInsideSteps();
        return;
    }
    updateMatrices();
    // The pixels go only when the list is empty. With steps in it the picture stays and just the
    // brush state is renewed.
    if (m_paintSession.steps()->isEmpty()) {
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    m_brush = AKPaintControl::brushImageWithHardness(m_hardness, m_eraser, 1.0f);
    adoptInsideSteps();
    m_gl->glFinish();
    m_gl->glFlush();
    // Swap interval and surface opacity are part of the widget's format here; nothing to reset.
    endCanvasDrawing();
}

void AKPaintView::clearDrawing()
{
    const bool drawing = beginCanvasDrawing();
    if (drawing && m_brushTexture) {
        // Needs the current context. The texture name and the key of its uploaded stamp are reset
        // together, as the key would otherwise vouch for a texture that no longer exists.
        m_gl->glDeleteTextures(1, &m_brushTexture);
        m_brushTexture = 0;
        m_uploadedBrushKey = 0;
    }
    // Runs while the old list is still in place, so the brush keeps the settings of the last
    // segment that reached the canvas. The pixels may survive this call and are cleared below.
    removeAllPixelsDrawed();
    // A new list, so that a list handed out earlier keeps its steps.
    m_paintSession.setSteps(std::make_shared<AKPaintStepList>());
    m_paintSession.clear();
    // Work still waiting for a context would bring the cleared picture back.
    m_keptPicture = QImage();
    m_replayPending = false;
    m_pictureStale = false;
    if (drawing) {
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_gl->glFinish();
        endCanvasDrawing();
    }
    update();
}

void AKPaintView::restoreDrawedPoints(std::shared_ptr<AKPaintStepList> steps)
{
    removeAllPixelsDrawed();
    const bool drawing = beginCanvasDrawing();
    if (drawing) {
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_gl->glFinish();
    }
    // The argument may be the very list the session holds; the pointer passed by value keeps it
    // alive while the new list takes its place.
    m_paintSession.setSteps(std::make_shared<AKPaintStepList>());
    if (steps && !steps->isEmpty())
        m_paintSession.setSteps(std::move(steps));
    m_keptPicture = QImage();
    m_pictureStale = false;
    if (drawing) {
        replaySteps();
        endCanvasDrawing();
    } else {
        // Painted once the context exists; the brush state follows the steps already.
        m_replayPending = !m_paintSession.steps()->isEmpty();
        adoptInsideSteps();
    }
    update();
}

bool AKPaintView::isInside(QPointF viewPoint) const
{
    const QSizeF bounds = boundsSize();
    // The right and bottom edges are outside: on a canvas 300 wide, x 0 is inside and x 300 is
    // not.
    return viewPoint.x() >= 0 && viewPoint.x() < bounds.width() && viewPoint.y() >= 0 &&
           viewPoint.y() < bounds.height();
}

bool AKPaintView::reachesCanvas(QPointF s, QPointF e, double diameter) const
{
    const QSizeF bounds = boundsSize();
    const double r = std::max(0.0, diameter) / 2.0;
    // Without a diameter only the two end points are tested, not the line between them.
    if (!(r > 0))
        return isInside(s) || isInside(e);
    // Tests the segment's bounding box widened by the radius, so a slanted segment passing near a
    // corner may count without touching. A vertical one at x -8 reaches the canvas with diameter
    // 20 (right edge 2) but not with 16 (right edge 0).
    const double left = std::min(s.x(), e.x()) - r, right = std::max(s.x(), e.x()) + r;
    const double top = std::min(s.y(), e.y()) - r, bottom = std::max(s.y(), e.y()) + r;
    return right > 0 && left < bounds.width() && bottom > 0 && top < bounds.height();
}

bool AKPaintView::reachesCanvas(const AKPaintStep &step) const
{
    if (!step.isSegment())
        return false;
    const QSizeF bounds = boundsSize();
    const QPointF s = Utils::sharedUtils().convertedPointToFrameBase(step.start(), bounds);
    const QPointF e = Utils::sharedUtils().convertedPointToFrameBase(step.end(), bounds);
    return reachesCanvas(s, e, step.pointSize() * step.scaleForCanvasWidth(bounds.width()));
}

qsizetype AKPaintView::replayStart() const
{
    const AKPaintStepList &steps = *m_paintSession.steps();
    // Searches from the end. For segment, clear, segment, invert the answer is 1: an invert does
    // not stop the search because its result depends on the coverage below it. An empty list gives
    // 0.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        const AKPaintStep::Kind kind = steps.at(i)->kind();
        if (kind == AKPaintStep::Kind::Clear || kind == AKPaintStep::Kind::Picture)
            return i;
    }
    return 0;
}

bool AKPaintView::adoptStep(const AKPaintStep &step)
{
    // Recorded sizes follow the canvas's width, as the step's places do.
    const double scale = step.scaleForCanvasWidth(boundsSize().width());
    // Present width over recorded width: a step of size 20 recorded on a canvas 500 wide gets 0.5
    // on one 250 wide and is drawn at size 10.
    m_stepScale = float(scale);
    bool stampChanged = false;
    // Compared before the fields are overwritten, so a run of steps with the same hardness and
    // alpha looks up its stamp once.
    if (m_hardness != step.hardness() || m_pointAlpha != step.alpha()) {
        m_brush =
            AKPaintControl::brushImageWithHardness(step.hardness(), step.eraser(), step.alpha());
        m_hardness = step.hardness();
        m_pointAlpha = step.alpha();
        stampChanged = true;
    }
    if (m_brushColor != step.color())
        m_brushColor = step.color();
    m_eraser = step.eraser();
    // Only the brush state takes the scaled sizes. The step keeps its recorded ones, so repeated
    // replays at different sizes do not add up.
    m_pointSize = float(step.pointSize() * scale);
    m_brushPixelStep = float(step.brushPixelStep() * scale);
    return stampChanged;
}

void AKPaintView::adoptInsideSteps()
{
    // Draws nothing. Later steps overwrite earlier ones, which leaves the brush as the last
    // segment reaching the canvas had it; whole-canvas operations are passed over.
    for (const std::shared_ptr<AKPaintStep> &step : *m_paintSession.steps()) {
        if (reachesCanvas(*step))
            adoptStep(*step);
    }
}

// --- read-back ---

QImage AKPaintView::snapshot()
{
    const QSizeF bounds = boundsSize();
    // Tested after truncation: a canvas 0.8 points wide has no pixel column and gives an empty
    // image.
    if (int(bounds.width()) <= 0 || int(bounds.height()) <= 0)
        return {};
    // A canvas that was never shown has no context yet; grabbing creates it.
    if (!context())
        grabFramebuffer();
    if (!beginCanvasDrawing())
        return {};
    // The picture of a canvas resized since its last replay is only a stretched copy.
    repaintIfStale();
    // Read before endCanvasDrawing, while the canvas buffer is still bound.
    QImage image = readCanvasPixels();
    endCanvasDrawing();
    return image;
}
