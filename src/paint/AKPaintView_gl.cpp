// The canvas's OpenGL side: context set-up, the canvas buffer, stamps, blending, segments,
// the display pass, replay and read-back.
#include "effects/Utils.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "paint/AKVertexBuffer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <algorithm>
#include <cmath>
#include <vector>

#ifndef GL_POINT_SPRITE
// Headers without the compatibility profile may lack these fixed-function tokens, so they are
// defined here where needed.
#define GL_POINT_SPRITE 0x8861
#endif
#ifndef GL_COORD_REPLACE
#define GL_COORD_REPLACE 0x8862
#endif

namespace {

// A segment is never split into more stamps than this, whatever its spacing.
constexpr std::size_t kMaxStampsPerSegment = std::size_t(1) << 20;

} // namespace

// Qt calls this for each new context, so also after the widget moved to another window. It sets up
// what belongs to the context and then opens and closes the canvas once, which creates the buffer
// and runs the waiting work.
void AKPaintView::initializeGL()
{
    m_gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (!m_gl || !m_gl->initializeOpenGLFunctions()) {
        m_gl = nullptr;
        qWarning("AKPaintView: the OpenGL context has no 2.1 compatibility functions; "
                 "the canvas stays empty");
        return;
    }
    // The connection has to be direct: the handler reads pixels back and frees GL objects, which
    // must happen while the old context still exists.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &AKPaintView::contextAboutToBeDestroyed, Qt::DirectConnection);
    GLfloat range[2] = {0, 0};
    m_gl->glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    m_maxPointSize = range[1];
    // Nothing is uploaded in this context yet. With both at zero, the next bindBrush creates its
    // texture instead of reusing an old name.
    m_brushTexture = 0;
    m_uploadedBrushKey = 0;
    prepareOpenGL();
    // Brings the picture of a previous context, or a replay asked for earlier, onto the canvas.
    if (beginCanvasDrawing())
        endCanvasDrawing();
}

void AKPaintView::prepareOpenGL()
{
    // The session exists from construction; here only the GL state.
    applyCanvasState();
}

// Sets the whole state the drawing code relies on. It runs at every outermost beginCanvasDrawing
// because the display pass and Qt use the same context and may leave other settings behind. New
// drawing code that changes state which is not set here has to restore it itself.
void AKPaintView::applyCanvasState()
{
    m_gl->glDisable(GL_ALPHA_TEST);
    m_gl->glDisable(GL_DEPTH_TEST);
    m_gl->glDisable(GL_SCISSOR_TEST);
    m_gl->glDisable(GL_BLEND);
    m_gl->glDisable(GL_DITHER);
    m_gl->glDisable(GL_CULL_FACE);
    m_gl->glEnable(GL_TEXTURE_2D);
    m_gl->glEnableClientState(GL_VERTEX_ARRAY);
    m_gl->glEnable(GL_BLEND);
    // The canvas holds premultiplied colour, so the source is added unscaled and the destination
    // keeps what the source alpha leaves.
    m_gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_gl->glDepthMask(GL_FALSE);
    m_gl->glStencilMask(0);
    m_gl->glClearColor(0, 0, 0, 0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
}

// Every call that returns true needs one endCanvasDrawing; a call that returns false has opened
// nothing and must not be closed. Calls may nest: only the outermost one makes the context
// current, checks the buffer size and binds the canvas.
bool AKPaintView::beginCanvasDrawing()
{
    if (m_drawingDepth > 0) {
        ++m_drawingDepth;
        return true;
    }
    if (!m_gl || !context())
        return false;
    // Noted before makeCurrent, so that the matching end releases the context only if it was not
    // current beforehand. Inside paintGL the context must stay current.
    m_contextWasCurrent = QOpenGLContext::currentContext() == context();
    makeCurrent();
    if (!ensureCanvasBuffer()) {
        if (!m_contextWasCurrent)
            doneCurrent();
        return false;
    }
    // makeCurrent binds the widget's own framebuffer, so the canvas has to be bound after it.
    m_canvas->bind();
    applyCanvasState();
    // The depth is set and the fresh flag cleared before the waiting work runs, so a nested begin
    // from there only counts up and cannot start that work again.
    m_drawingDepth = 1;
    if (m_canvasFresh) {
        m_canvasFresh = false;
        applyPendingWork();
    }
    return true;
}

// Replaying takes over the brush state of each drawn step, so the current state is copied first
// and put back afterwards; otherwise the next stroke would be painted with the settings of an old
// one.
void AKPaintView::repaintIfStale()
{
    if (!m_pictureStale || !beginCanvasDrawing())
        return;
    // Cleared only after beginCanvasDrawing, which may itself resize the buffer and set the flag
    // again. The replay below covers that size too.
    m_pictureStale = false;
    const QImage brush = m_brush;
    const QColor color = m_brushColor;
    const float pointSize = m_pointSize, pixelStep = m_brushPixelStep, hardness = m_hardness,
                alpha = m_pointAlpha;
    const bool eraser = m_eraser;
    updateMatrices();
    // The stretched picture has to go first, since segments blend over what is there and would
    // otherwise be painted twice.
    m_gl->glClearColor(0, 0, 0, 0);
    m_gl->glClear(GL_COLOR_BUFFER_BIT);
    replaySteps();
    m_brush = brush;
    m_brushColor = color;
    m_pointSize = pointSize;
    m_brushPixelStep = pixelStep;
    m_hardness = hardness;
    m_pointAlpha = alpha;
    m_eraser = eraser;
    m_stepScale = 1.0f;
    endCanvasDrawing();
}

void AKPaintView::endCanvasDrawing()
{
    if (--m_drawingDepth > 0)
        return;
    // Hands the target back to the widget's framebuffer, so that later drawing in this context
    // does not land on the canvas.
    context()->extraFunctions()->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    if (!m_contextWasCurrent)
        doneCurrent();
}

// Makes m_canvas match the truncated bounds: 640.7 x 480.2 points give a 640 x 480 buffer. A side
// below one point truncates to 0, and the call returns false without touching an existing buffer.
// Needs the context current.
bool AKPaintView::ensureCanvasBuffer()
{
    const QSizeF bounds = boundsSize();
    const QSize size(int(bounds.width()), int(bounds.height()));
    if (size.isEmpty())
        return false;
    if (m_canvas && m_canvas->size() == size)
        return true;

    auto canvas = std::make_unique<QOpenGLFramebufferObject>(
        size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
    if (!canvas->isValid()) {
        qWarning("AKPaintView: cannot create a %dx%d canvas buffer", size.width(), size.height());
        return false;
    }
    // A new buffer has undefined contents, so it is cleared before use. The scissor test would
    // limit that clear and is switched off first.
    canvas->bind();
    m_gl->glDisable(GL_SCISSOR_TEST);
    m_gl->glClearColor(0, 0, 0, 0);
    m_gl->glClear(GL_COLOR_BUFFER_BIT);
    if (m_canvas) {
        // A resized canvas shows its picture stretched until the steps are replayed at the new
        // size, which happens before the picture is read or painted on (repaintIfStale).
        QOpenGLFramebufferObject::blitFramebuffer(
            canvas.get(), QRect(QPoint(0, 0), size), m_canvas.get(),
            QRect(QPoint(0, 0), m_canvas->size()), GL_COLOR_BUFFER_BIT, GL_LINEAR);
        // Without steps there is nothing to replay, so the copy does not count as stale.
        m_pictureStale = !m_paintSession.steps()->isEmpty();
    } else {
        // There was no earlier buffer to copy from. The flag makes beginCanvasDrawing fill this
        // one with the kept picture or a replay.
        m_canvasFresh = true;
    }
    // The old buffer is freed here, which must come after the blit that reads it. The caller binds
    // the new one.
    m_canvas = std::move(canvas);
    return true;
}

void AKPaintView::applyPendingWork()
{
    if (!m_keptPicture.isNull()) {
        // The kept picture is top row first; GL rows run bottom up.
        const int w = std::min(m_keptPicture.width(), m_canvas->width());
        // If the sizes differ, only the common part is taken over, aligned at the top left. A kept
        // picture 80 rows high on a canvas of 100 goes in at GL row 100 - 80 = 20, leaving the
        // bottom 20 rows clear.
        const int h = std::min(m_keptPicture.height(), m_canvas->height());
        const QImage rows = m_keptPicture.copy(0, 0, w, h).mirrored(false, true);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_canvas->texture());
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, rows.bytesPerLine() / 4);
        m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, m_canvas->height() - h, w, h, GL_RGBA,
                              GL_UNSIGNED_BYTE, rows.constBits());
        // Back to 0, meaning tightly packed rows: bindBrush uploads its stamp without setting the
        // row length and would read skewed rows otherwise.
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
    } else if (m_replayPending) {
        updateMatrices();
        replaySteps();
    }
    m_keptPicture = QImage();
    m_replayPending = false;
}

// Maps view points, with y pointing up from the bottom edge, to canvas pixels. With a largest
// stamp of 64 the band is 33, so the viewport is 66 pixels larger than the canvas in both
// directions. Bounds of 100.5 points on 100 pixels give kx = 1.005, so the exact width still fills
// the truncated buffer.
void AKPaintView::updateMatrices()
{
    const QSizeF bounds = boundsSize();
    const int w = int(bounds.width()), h = int(bounds.height());
    // GL drops a point whose centre lies outside the viewport, however large it is: a band of
    // half the largest stamp around the canvas keeps the stamps of strokes beside it, whose
    // inside part then lands on the canvas. The band keeps one canvas pixel per unit scale.
    const int band = int(std::ceil(std::max(m_maxPointSize, 1.0f) / 2.0f)) + 1;
    const double kx = w > 0 ? bounds.width() / w : 1.0;
    const double ky = h > 0 ? bounds.height() / h : 1.0;
    m_gl->glViewport(-band, -band, w + 2 * band, h + 2 * band);
    m_gl->glMatrixMode(GL_PROJECTION);
    m_gl->glLoadIdentity();
    m_gl->glOrtho(-band * kx, bounds.width() + band * kx, -band * ky, bounds.height() + band * ky,
                  -1, 1);
    m_gl->glMatrixMode(GL_MODELVIEW);
    m_gl->glLoadIdentity();
}

// Without a usable context, or with an empty canvas, the step stays in the session's list and the
// mark makes the first fresh buffer replay it. The repaint is requested either way.
void AKPaintView::drawNewestStep()
{
    if (beginCanvasDrawing()) {
        drawRect();
        endCanvasDrawing();
    } else {
        m_replayPending = true;
    }
    update();
}

// Adds only the last step to what the canvas already holds; the earlier ones are not drawn again.
// An empty list clears the canvas instead. Needs beginCanvasDrawing to have succeeded.
void AKPaintView::drawRect()
{
    m_stepScale = 1.0f;
    updateMatrices();
    const AKPaintStepList &steps = *m_paintSession.steps();
    if (steps.isEmpty()) {
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    // Stands before the check for an empty list, so m_brush is rebuilt from the current hardness
    // and eraser even when there is nothing to draw.
    m_brush = AKPaintControl::brushImageWithHardness(m_hardness, m_eraser, 1.0f);
    if (steps.isEmpty())
        return;

    const AKPaintStep &step = *steps.last();
    const QSizeF bounds = boundsSize();
    const QPointF s = Utils::sharedUtils().convertedPointToFrameBase(step.start(), bounds);
    const QPointF e = Utils::sharedUtils().convertedPointToFrameBase(step.end(), bounds);
    if (!step.isSegment()) {
        drawOperation(step);
    } else if (reachesCanvas(step)) {
        // Must come before the calls below: the eraser choice, the colour, the size and the stamp
        // are all read from members that the step sets here.
        adoptStep(step);
        if (m_eraser)
            bindEraser();
        else
            bindBrushColor();
        bindPointSize();
        bindBrush();
        renderLineFromPoint(s, e);
    }
    m_gl->glFinish();
    m_gl->glFlush();
}

// Paints the steps in order over what is on the canvas. It neither clears nor sets the matrices:
// callers do that first, or start from a buffer that was just cleared.
void AKPaintView::replaySteps()
{
    const QSizeF bounds = boundsSize();
    m_stampMarked = true;
    const AKPaintStepList &steps = *m_paintSession.steps();
    // What lies before the last clear or picture cannot show: the replay starts there.
    for (qsizetype i = replayStart(); i < steps.size(); ++i) {
        const std::shared_ptr<AKPaintStep> &step = steps.at(i);
        if (!step->isSegment()) {
            drawOperation(*step);
            continue;
        }
        if (!reachesCanvas(*step))
            continue;
        const QPointF s = Utils::sharedUtils().convertedPointToFrameBase(step->start(), bounds);
        const QPointF e = Utils::sharedUtils().convertedPointToFrameBase(step->end(), bounds);
        // The mark is only ever raised here, not overwritten, so one left by drawOperation
        // survives until bindBrush has run. Colour and size are bound for every segment, since
        // they can change while the stamp stays the same.
        if (adoptStep(*step))
            m_stampMarked = true;
        if (m_eraser)
            bindEraser();
        else
            bindBrushColor();
        bindPointSize();
        if (m_stampMarked) {
            bindBrush();
            m_stampMarked = false;
        }
        renderLineFromPoint(s, e);
    }
    m_gl->glFinish();
    m_gl->glFlush();
}

void AKPaintView::drawCanvasQuad(bool textured)
{
    // The whole picture; texture rows are stored top row first.
    const QSizeF bounds = boundsSize();
    const auto w = float(bounds.width()), h = float(bounds.height());
    m_gl->glBegin(GL_QUADS);
    if (textured)
        m_gl->glTexCoord2f(0, 1);
    m_gl->glVertex2f(0, 0);
    if (textured)
        m_gl->glTexCoord2f(1, 1);
    m_gl->glVertex2f(w, 0);
    if (textured)
        m_gl->glTexCoord2f(1, 0);
    m_gl->glVertex2f(w, h);
    if (textured)
        m_gl->glTexCoord2f(0, 0);
    m_gl->glVertex2f(0, h);
    m_gl->glEnd();
}

// Draws with the sprite and blend state changed and then restores what segments expect. Code added
// to a case must leave texturing on and the blend equation at add, because nothing after the
// switch resets those.
void AKPaintView::drawOperation(const AKPaintStep &step)
{
    updateMatrices();
    m_gl->glDisable(GL_POINT_SPRITE);
    switch (step.kind()) {
    case AKPaintStep::Kind::Segment:
        break;
    case AKPaintStep::Kind::Clear:
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT);
        break;
    case AKPaintStep::Kind::Invert: {
        // colour - canvas, per component: premultiplied (0, c, 0, c) becomes (0, 1 - c, 0, 1 - c)
        // for green, exactly, so inverting twice gives the same bytes.
        float r = 0, g = 0, b = 0, a = 0;
        step.color().getRgbF(&r, &g, &b, &a);
        // With texturing on, the bound stamp would be multiplied into the colour.
        m_gl->glDisable(GL_TEXTURE_2D);
        // A green byte of 64 under full green becomes 255 - 64 = 191, and 64 again the next time.
        // Negative results clamp to 0, so the round trip is exact only where no canvas component
        // exceeds that of the step's colour.
        m_gl->glBlendEquation(GL_FUNC_SUBTRACT);
        m_gl->glBlendFunc(GL_ONE, GL_ONE);
        m_gl->glColor4f(r, g, b, 1.0f);
        drawCanvasQuad(false);
        m_gl->glBlendEquation(GL_FUNC_ADD);
        m_gl->glEnable(GL_TEXTURE_2D);
        break;
    }
    case AKPaintStep::Kind::Picture: {
        const QSize size = m_canvas->size();
        const QImage &source = step.picture();
        if (m_pictureKey != source.cacheKey() || m_pictureTexels.size() != size) {
            // Coverage from the green component, scaled to the canvas as the renderer scales a
            // mask to its photo; painted in the step's colour, premultiplied.
            QImage mask = source.convertToFormat(QImage::Format_RGB32);
            if (mask.size() != size)
                mask = mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
            float r = 0, g = 0, b = 0, a = 0;
            step.color().getRgbF(&r, &g, &b, &a);
            QImage texels(size, QImage::Format_RGBA8888_Premultiplied);
            for (int y = 0; y < size.height() && !mask.isNull(); ++y) {
                const auto *in = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
                uchar *out = texels.scanLine(y);
                for (int x = 0; x < size.width(); ++x, out += 4) {
                    // Full green with a mask value of 128 gives the bytes 0, 128, 0, 128. The
                    // alpha is the mask value alone; the colour's own alpha plays no part.
                    const int c = qGreen(in[x]);
                    out[0] = uchar(std::lround(r * c));
                    out[1] = uchar(std::lround(g * c));
                    out[2] = uchar(std::lround(b * c));
                    out[3] = uchar(c);
                }
            }
            // An absent picture still replaces the canvas, with clear pixels.
            if (mask.isNull())
                texels.fill(0);
            m_pictureTexels = texels;
            m_pictureKey = source.cacheKey();
        }
        GLuint texture = 0;
        m_gl->glGenTextures(1, &texture);
        m_gl->glBindTexture(GL_TEXTURE_2D, texture);
        // The texels have exactly the canvas size, so each one lands on one pixel and no filtering
        // is wanted.
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, m_pictureTexels.bytesPerLine() / 4);
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, m_pictureTexels.constBits());
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Replace mode ignores the current colour, and with blending off clear texels overwrite
        // too. Nothing of the earlier picture remains, as with a clear.
        m_gl->glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        m_gl->glDisable(GL_BLEND);
        drawCanvasQuad(true);
        m_gl->glEnable(GL_BLEND);
        m_gl->glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        m_gl->glDeleteTextures(1, &texture);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
        break;
    }
    }
    m_gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_gl->glEnable(GL_POINT_SPRITE);
    // The next segment binds its stamp again.
    m_stampMarked = true;
}

void AKPaintView::bindBrush()
{
    // The texture is kept while the stamp image is the same one; its pixels would not differ.
    const qint64 key = m_brush.cacheKey();
    // The texture name is tested as well as the key, because a null brush also has key 0, the
    // value that stands for nothing uploaded.
    if (m_brushTexture && key == m_uploadedBrushKey) {
        m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
    } else {
        if (m_brushTexture) {
            m_gl->glDeleteTextures(1, &m_brushTexture);
            m_brushTexture = 0;
        }
        // Bytes A, R, G, B of the premultiplied stamp become the texture's R, G, B, A: for a
        // white stamp every channel carries the coverage. No stamp gives one clear texel, so
        // strokes leave no mark.
        const QImage stamp = m_brush.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int w = stamp.isNull() ? 1 : stamp.width();
        const int h = stamp.isNull() ? 1 : stamp.height();
        std::vector<uchar> buffer(std::size_t(w) * 4 * h, 0);
        if (!stamp.isNull()) {
            uchar *out = buffer.data();
            for (int y = 0; y < h; ++y) {
                const auto *row = reinterpret_cast<const QRgb *>(stamp.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    *out++ = uchar(qAlpha(row[x]));
                    *out++ = uchar(qRed(row[x]));
                    *out++ = uchar(qGreen(row[x]));
                    *out++ = uchar(qBlue(row[x]));
                }
            }
        }
        m_gl->glGenTextures(1, &m_brushTexture);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete and not be sampled.
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                           buffer.data());
        m_uploadedBrushKey = key;
    }
    m_gl->glEnable(GL_POINT_SPRITE);
    m_gl->glTexEnvf(GL_POINT_SPRITE, GL_COORD_REPLACE, 1.0f);
    bindPointSize();
}

// At a step scale of 1 the result never exceeds the largest point size. With a largest size of 64
// and a scale of 2 the cap is 128: a size of 100 stays 100, which renderLineFromPoint draws as
// squares, and 200 becomes 128.
float AKPaintView::drawnPointSize() const
{
    // The largest point size caps a stamp at the size it was recorded at; a stroke recorded on
    // a smaller canvas then grows with the canvas like the others.
    if (m_maxPointSize > 0)
        return std::min(m_pointSize, m_maxPointSize * m_stepScale);
    return m_pointSize;
}

void AKPaintView::bindPointSize()
{
    // Sizes of 0 and below are not drawn at all (see renderLineFromPoint).
    if (m_pointSize > 0)
        m_gl->glPointSize(std::min(drawnPointSize(), std::max(m_maxPointSize, 1.0f)));
}

// The stamp texture multiplies this colour: opaque green under a coverage of 0.5 gives (0, 0.5, 0,
// 0.5), already premultiplied as the blend function expects.
void AKPaintView::bindBrushColor()
{
    m_gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    float r = 0, g = 0, b = 0, a = 0;
    m_brushColor.getRgbF(&r, &g, &b, &a);
    m_gl->glColor4f(r, g, b, a);
}

// The source adds nothing and its alpha, the stamp's coverage, scales down what is there: a
// coverage of 0.25 turns a canvas value of 0.8 into 0.6 in colour and alpha alike, which keeps the
// pixel premultiplied.
void AKPaintView::bindEraser()
{
    m_gl->glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    m_gl->glColor4f(0, 0, 0, 1);
}

// Spreads stamps evenly from the start towards the end. A length of 10 with a step of 3 gives
// ceil(3.33) = 4 stamps, at 0, 2.5, 5 and 7.5. The end itself gets none, so a segment that
// continues from there does not stamp the joint twice.
void AKPaintView::renderLineFromPoint(QPointF fromPoint, QPointF toPoint)
{
    const double height = boundsSize().height();
    const double sx = fromPoint.x();
    // The points count y from the top edge, the projection counts it from the bottom.
    const double sy = height - fromPoint.y();
    const double ey = height - toPoint.y();

    AKVertexBuffer &buffer = AKVertexBuffer::shared();
    const double dx = toPoint.x() - sx;
    const double dy = ey - sy;
    const float length = std::sqrt(float(dx * dx + dy * dy));
    // A spacing of 0 or below (or no usable length) draws one stamp at the start.
    std::size_t count = 1;
    const float stamps = std::ceil(length / m_brushPixelStep);
    if (m_brushPixelStep > 0 && std::isfinite(stamps) && stamps > 1)
        count = std::size_t(std::min(stamps, float(kMaxStampsPerSegment)));

    for (std::size_t i = 0; i < count; ++i) {
        if (i == buffer.capacity())
            buffer.grow();
        const float t = float(i) / float(count);
        buffer.setVertex(i, float(sx + dx * t), float(sy + dy * t));
    }
    // Written as a negation so that a size that is not a number is rejected too.
    if (!(m_pointSize > 0))
        return;
    const float size = drawnPointSize();
    if (m_maxPointSize > 0 && size > m_maxPointSize) {
        // Beyond what a point sprite can be: the same stamp as a textured square.
        const float half = size / 2;
        // Fetched after the loop, once the last grow is done. The vertices lie as x, y pairs.
        const float *v = buffer.data();
        m_gl->glDisable(GL_POINT_SPRITE);
        m_gl->glBegin(GL_QUADS);
        for (std::size_t i = 0; i < count; ++i) {
            const float x = v[2 * i], y = v[2 * i + 1];
            // Texture row 0 goes to the upper edge, as point sprites have it by default, so a
            // stamp keeps its orientation when it passes the size limit.
            m_gl->glTexCoord2f(0, 0);
            m_gl->glVertex2f(x - half, y + half);
            m_gl->glTexCoord2f(1, 0);
            m_gl->glVertex2f(x + half, y + half);
            m_gl->glTexCoord2f(1, 1);
            m_gl->glVertex2f(x + half, y - half);
            m_gl->glTexCoord2f(0, 1);
            m_gl->glVertex2f(x - half, y - half);
        }
        m_gl->glEnd();
        m_gl->glEnable(GL_POINT_SPRITE);
        return;
    }
    // With a buffer object bound, the pointer below would be taken as an offset into it instead of
    // an address in memory.
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_gl->glVertexPointer(2, GL_FLOAT, 0, buffer.data());
    m_gl->glDrawArrays(GL_POINTS, 0, GLsizei(count));
}

// Reads from the bound framebuffer, so the canvas must be bound. The result is empty if the image
// cannot be allocated.
QImage AKPaintView::readCanvasPixels()
{
    const int w = m_canvas->width();
    const int h = m_canvas->height();
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The row length counts pixels, not bytes: 400 bytes at 32 bits per pixel are 100.
    m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, image.bytesPerLine() * 8 / image.depth());
    m_gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // GL delivers the bottom row first.
    return image.mirrored(false, true);
}

void AKPaintView::paintGL()
{
    if (!m_gl)
        return;
    compositeCanvas();
}

bool AKPaintView::ensureCompositeProgram()
{
    // A program that failed to link is kept as well, so the attempt and its warning happen once
    // per context and not at every repaint.
    if (m_compositeProgram)
        return m_compositeProgram->isLinked();
    // The window composes this widget with straight alpha, so the premultiplied picture is
    // divided out here; the view opacity scales the alpha only.
    m_compositeProgram = std::make_unique<QOpenGLShaderProgram>();
    // The quad's corners run from 0 to 1 and serve twice: stretched to -1..1 they fill the
    // viewport, and they blend between the lower left (xy) and upper right (zw) texture corners in
    // uvRect.
    m_compositeProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, R"(
        #version 120
        attribute vec2 position;
        uniform vec4 uvRect;
        varying vec2 uv;
        void main() {
            uv = mix(uvRect.xy, uvRect.zw, position);
            gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);
        })");
    // A stored (0, 0.25, 0, 0.5) comes out as green 0.5 with alpha 0.5 times the opacity. Clear
    // pixels are left out of the division by their zero alpha.
    m_compositeProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, R"(
        #version 120
        uniform sampler2D picture;
        uniform float opacity;
        varying vec2 uv;
        void main() {
            vec4 c = texture2D(picture, uv);
            vec3 straight = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
            gl_FragColor = vec4(straight, c.a * opacity);
        })");
    // Takes effect only at the next link, so it has to stand before it. The draw call feeds the
    // corners through index 0.
    m_compositeProgram->bindAttributeLocation("position", 0);
    if (!m_compositeProgram->link())
        qWarning("AKPaintView: cannot link the compositing program: %s",
                 qPrintable(m_compositeProgram->log()));
    return m_compositeProgram->isLinked();
}

void AKPaintView::compositeCanvas()
{
    // Brings the canvas buffer to the current size (and any waiting work onto it).
    const bool haveCanvas = beginCanvasDrawing();
    if (haveCanvas)
        endCanvasDrawing();

    const qreal dpr = devicePixelRatioF();
    const int deviceWidth = int(std::lround(width() * dpr));
    const int deviceHeight = int(std::lround(height() * dpr));
    context()->extraFunctions()->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    m_gl->glViewport(0, 0, deviceWidth, deviceHeight);
    m_gl->glClearColor(0, 0, 0, 0);
    m_gl->glClear(GL_COLOR_BUFFER_BIT);
    // A canvas shown at no opacity (overlay off, comparing) is the clear alone: no pass over the
    // whole picture, which software OpenGL pays for in every frame.
    if (!haveCanvas || !m_canvas || !(m_viewOpacity > 0.0f) || !ensureCompositeProgram())
        return;

    // The part of the picture the widget shows: one canvas pixel per point from the widget's
    // top-left corner, or the magnified picture's visible part.
    const QRectF shown = shownRect();
    const QRectF visible = shown.intersected(QRectF(rect()));
    if (visible.isEmpty())
        return;
    const QSizeF bounds = boundsSize();
    const double perPoint = bounds.width() / shown.width();
    const double fw = m_canvas->width(), fh = m_canvas->height();
    const auto u = [&](double x) { return float((x - shown.left()) * perPoint / fw); };
    const auto v = [&](double y) {
        return float(1.0 - (y - shown.top()) * bounds.height() / shown.height() / fh);
    };
    const int x0 = int(std::lround(visible.left() * dpr));
    const int x1 = int(std::lround(visible.right() * dpr));
    const int y0 = int(std::lround(visible.top() * dpr));
    const int y1 = int(std::lround(visible.bottom() * dpr));
    m_gl->glViewport(x0, deviceHeight - y1, x1 - x0, y1 - y0);
    m_gl->glDisable(GL_BLEND);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_canvas->texture());
    const double texelsPerPixel = dpr / perPoint;
    const GLint filter = (texelsPerPixel == std::floor(texelsPerPixel)) ? GL_NEAREST : GL_LINEAR;
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    static const GLfloat quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    m_compositeProgram->bind();
    m_compositeProgram->setUniformValue("picture", 0);
    m_compositeProgram->setUniformValue("opacity", m_viewOpacity);
    m_compositeProgram->setUniformValue("uvRect", u(visible.left()), v(visible.bottom()),
                                        u(visible.right()), v(visible.top()));
    m_compositeProgram->enableAttributeArray(0);
    m_compositeProgram->setAttributeArray(0, GL_FLOAT, quad, 2);
    m_gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_compositeProgram->disableAttributeArray(0);
    m_compositeProgram->release();
    m_gl->glEnable(GL_BLEND);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
}

// Runs while the old context can still be made current. The next initializeGL puts the kept
// picture on a new buffer.
void AKPaintView::contextAboutToBeDestroyed()
{
    releaseGL(true);
}

// Frees everything tied to the context, all of it between makeCurrent and doneCurrent. The picture
// is read before its buffer is reset. A second call returns at once, because m_gl is null by then.
void AKPaintView::releaseGL(bool keepPicture)
{
    if (!m_gl || !context())
        return;
    makeCurrent();
    if (keepPicture && m_canvas) {
        m_canvas->bind();
        m_keptPicture = readCanvasPixels();
    }
    if (m_brushTexture)
        m_gl->glDeleteTextures(1, &m_brushTexture);
    m_brushTexture = 0;
    m_uploadedBrushKey = 0;
    m_canvas.reset();
    m_compositeProgram.reset();
    // The functions object belongs to the context, so it is only let go. While this is null,
    // paintGL and beginCanvasDrawing do nothing, and new steps wait for a replay.
    m_gl = nullptr;
    m_drawingDepth = 0;
    doneCurrent();
}
