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
#define GL_POINT_SPRITE 0x8861
#endif
#ifndef GL_COORD_REPLACE
#define GL_COORD_REPLACE 0x8862
#endif

namespace {

// A segment is never split into more stamps than this, whatever its spacing.
constexpr std::size_t kMaxStampsPerSegment = std::size_t(1) << 20;

} // namespace

void AKPaintView::initializeGL()
{
    m_gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (!m_gl || !m_gl->initializeOpenGLFunctions()) {
        m_gl = nullptr;
        qWarning("AKPaintView: the OpenGL context has no 2.1 compatibility functions; "
                 "the canvas stays empty");
        return;
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &AKPaintView::contextAboutToBeDestroyed, Qt::DirectConnection);
    GLfloat range[2] = {0, 0};
    m_gl->glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    m_maxPointSize = range[1];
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
    m_gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_gl->glDepthMask(GL_FALSE);
    m_gl->glStencilMask(0);
    m_gl->glClearColor(0, 0, 0, 0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
}

bool AKPaintView::beginCanvasDrawing()
{
    if (m_drawingDepth > 0) {
        ++m_drawingDepth;
        return true;
    }
    if (!m_gl || !context())
        return false;
    m_contextWasCurrent = QOpenGLContext::currentContext() == context();
    makeCurrent();
    if (!ensureCanvasBuffer()) {
        if (!m_contextWasCurrent)
            doneCurrent();
        return false;
    }
    m_canvas->bind();
    applyCanvasState();
    m_drawingDepth = 1;
    if (m_canvasFresh) {
        m_canvasFresh = false;
        applyPendingWork();
    }
    return true;
}

void AKPaintView::repaintIfStale()
{
    if (!m_pictureStale || !beginCanvasDrawing())
        return;
    m_pictureStale = false;
    const QImage brush = m_brush;
    const QColor color = m_brushColor;
    const float pointSize = m_pointSize, pixelStep = m_brushPixelStep, hardness = m_hardness,
                alpha = m_pointAlpha;
    const bool eraser = m_eraser;
    updateMatrices();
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
    context()->extraFunctions()->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    if (!m_contextWasCurrent)
        doneCurrent();
}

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
        m_pictureStale = !m_paintSession.steps()->isEmpty();
    } else {
        m_canvasFresh = true;
    }
    m_canvas = std::move(canvas);
    return true;
}

void AKPaintView::applyPendingWork()
{
    if (!m_keptPicture.isNull()) {
        // The kept picture is top row first; GL rows run bottom up.
        const int w = std::min(m_keptPicture.width(), m_canvas->width());
        const int h = std::min(m_keptPicture.height(), m_canvas->height());
        const QImage rows = m_keptPicture.copy(0, 0, w, h).mirrored(false, true);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_canvas->texture());
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, rows.bytesPerLine() / 4);
        m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, m_canvas->height() - h, w, h, GL_RGBA,
                              GL_UNSIGNED_BYTE, rows.constBits());
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
    } else if (m_replayPending) {
        updateMatrices();
        replaySteps();
    }
    m_keptPicture = QImage();
    m_replayPending = false;
}

void AKPaintView::updateMatrices()
{
    const QSizeF bounds = boundsSize();
    m_gl->glViewport(0, 0, int(bounds.width()), int(bounds.height()));
    m_gl->glMatrixMode(GL_PROJECTION);
    m_gl->glLoadIdentity();
    m_gl->glOrtho(0, bounds.width(), 0, bounds.height(), -1, 1);
    m_gl->glMatrixMode(GL_MODELVIEW);
    m_gl->glLoadIdentity();
}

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

void AKPaintView::drawRect()
{
    m_stepScale = 1.0f;
    updateMatrices();
    const AKPaintStepList &steps = *m_paintSession.steps();
    if (steps.isEmpty()) {
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    m_brush = AKPaintControl::brushImageWithHardness(m_hardness, m_eraser, 1.0f);
    if (steps.isEmpty())
        return;

    const AKPaintStep &step = *steps.last();
    const QSizeF bounds = boundsSize();
    const QPointF s = Utils::sharedUtils().convertedPointToFrameBase(step.start(), bounds);
    const QPointF e = Utils::sharedUtils().convertedPointToFrameBase(step.end(), bounds);
    if (isInside(s) && isInside(e)) {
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

void AKPaintView::replaySteps()
{
    const QSizeF bounds = boundsSize();
    m_stampMarked = true;
    for (const std::shared_ptr<AKPaintStep> &step : *m_paintSession.steps()) {
        const QPointF s = Utils::sharedUtils().convertedPointToFrameBase(step->start(), bounds);
        const QPointF e = Utils::sharedUtils().convertedPointToFrameBase(step->end(), bounds);
        if (!isInside(s) || !isInside(e))
            continue;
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

void AKPaintView::bindBrush()
{
    // The texture is kept while the stamp image is the same one; its pixels would not differ.
    const qint64 key = m_brush.cacheKey();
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

void AKPaintView::bindBrushColor()
{
    m_gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    float r = 0, g = 0, b = 0, a = 0;
    m_brushColor.getRgbF(&r, &g, &b, &a);
    m_gl->glColor4f(r, g, b, a);
}

void AKPaintView::bindEraser()
{
    m_gl->glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    m_gl->glColor4f(0, 0, 0, 1);
}

void AKPaintView::renderLineFromPoint(QPointF fromPoint, QPointF toPoint)
{
    const double height = boundsSize().height();
    const double sx = fromPoint.x();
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
    if (!(m_pointSize > 0))
        return;
    const float size = drawnPointSize();
    if (m_maxPointSize > 0 && size > m_maxPointSize) {
        // Beyond what a point sprite can be: the same stamp as a textured square.
        const float half = size / 2;
        const float *v = buffer.data();
        m_gl->glDisable(GL_POINT_SPRITE);
        m_gl->glBegin(GL_QUADS);
        for (std::size_t i = 0; i < count; ++i) {
            const float x = v[2 * i], y = v[2 * i + 1];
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
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_gl->glVertexPointer(2, GL_FLOAT, 0, buffer.data());
    m_gl->glDrawArrays(GL_POINTS, 0, GLsizei(count));
}

QImage AKPaintView::readCanvasPixels()
{
    const int w = m_canvas->width();
    const int h = m_canvas->height();
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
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
    if (m_compositeProgram)
        return m_compositeProgram->isLinked();
    // The window composes this widget with straight alpha, so the premultiplied picture is
    // divided out here; the view opacity scales the alpha only.
    m_compositeProgram = std::make_unique<QOpenGLShaderProgram>();
    m_compositeProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, R"(
        #version 120
        attribute vec2 position;
        varying vec2 uv;
        void main() {
            uv = position;
            gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);
        })");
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
    if (!haveCanvas || !m_canvas || !ensureCompositeProgram())
        return;

    // One canvas pixel per point, laid from the widget's top-left corner.
    const int w = int(std::lround(m_canvas->width() * dpr));
    const int h = int(std::lround(m_canvas->height() * dpr));
    m_gl->glViewport(0, deviceHeight - h, w, h);
    m_gl->glDisable(GL_BLEND);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_canvas->texture());
    const GLint filter = (dpr == std::floor(dpr)) ? GL_NEAREST : GL_LINEAR;
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    static const GLfloat quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    m_compositeProgram->bind();
    m_compositeProgram->setUniformValue("picture", 0);
    m_compositeProgram->setUniformValue("opacity", m_viewOpacity);
    m_compositeProgram->enableAttributeArray(0);
    m_compositeProgram->setAttributeArray(0, GL_FLOAT, quad, 2);
    m_gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_compositeProgram->disableAttributeArray(0);
    m_compositeProgram->release();
    m_gl->glEnable(GL_BLEND);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_brushTexture);
}

void AKPaintView::contextAboutToBeDestroyed()
{
    releaseGL(true);
}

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
    m_gl = nullptr;
    m_drawingDepth = 0;
    doneCurrent();
}
