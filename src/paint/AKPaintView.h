#pragma once

#include "paint/AKPaintSession.h"

#include <QColor>
#include <QImage>
#include <QOpenGLWidget>
#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <memory>
#include <optional>

class QOpenGLFramebufferObject;
class QOpenGLFunctions_2_1;
class QOpenGLShaderProgram;

// The transparent OpenGL canvas laid over the photo. Mouse-down and mouse-drag events become
// paint steps, each drawn at once as a row of textured point sprites with the legacy
// fixed-function pipeline. The picture lives in an own colour buffer of one pixel per canvas
// point (truncated bounds), which keeps it between display passes, keeps the read-back at one
// pixel per point on any device pixel ratio, and is composited onto the widget with the view
// opacity. It survives a new GL context (the widget moved to another window): the picture is
// read back before the old context goes and uploaded into the new one.
class AKPaintView : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit AKPaintView(QWidget *parent = nullptr);
    ~AKPaintView() override;

    // Compatibility profile, 8 bits per channel with alpha, no depth, stencil or samples.
    static QSurfaceFormat defaultPixelFormat();

    // The canvas may be laid over a fitted photo of fractional size: the exact size is kept
    // for the point conversions and the projection, the widget gets the truncated size.
    using QWidget::setGeometry;
    void setGeometry(const QRectF &frame);
    // The canvas over a magnified photo: the picture keeps `pictureSize` (its pixels, the
    // mask's resolution) and is shown over `pictureFrame` (in the parent's coordinates, the
    // picture's size times the zoom); the widget covers only `visiblePart` of it.
    void setViewGeometry(QSizeF pictureSize, const QRectF &pictureFrame, const QRect &visiblePart);
    // Size in points used for conversions and drawing: the exact frame while it matches the
    // widget (or the picture size of a magnified view), the widget's size otherwise.
    QSizeF boundsSize() const;
    // Where the whole picture shows, in the widget's coordinates, and how many widget points
    // one picture point takes.
    QRectF shownRect() const;
    double viewScale() const;
    // A widget point as fractions of the picture (what steps record).
    QPointF fractionAt(QPointF widgetPoint) const;

    // How strongly the canvas shows over what lies below it; never enters the read-back.
    float viewOpacity() const { return m_viewOpacity; }
    void setViewOpacity(float opacity);

    // Brush state; the paint control sets it and drawing a recorded step overwrites it.
    // Virtual so that the control's forwarding can be observed.
    QImage brush() const { return m_brush; }
    virtual void setBrush(const QImage &brush);
    QColor brushColor() const { return m_brushColor; }
    virtual void setBrushColor(const QColor &color);
    float pointSize() const { return m_pointSize; }
    virtual void setPointSize(float pointSize);
    float brushPixelStep() const { return m_brushPixelStep; }
    virtual void setBrushPixelStep(float brushPixelStep);
    float hardness() const { return m_hardness; }
    virtual void setHardness(float hardness);
    bool eraser() const { return m_eraser; }
    virtual void setEraser(bool eraser);
    float pointAlpha() const { return m_pointAlpha; }
    virtual void setPointAlpha(float pointAlpha);

    const AKPaintSession &paintSession() const { return m_paintSession; }
    QPointF firstLocation() const { return m_firstLocation; }
    unsigned int brushTexture() const { return m_brushTexture; }
    QTimer *mouseTimer() { return &m_mouseTimer; }
    // Largest point size the context draws; 0 before the context exists. Larger stamps of
    // strokes recorded on a smaller canvas are drawn as textured squares.
    float maxPointSize() const { return m_maxPointSize; }
    // The picture is a stretched copy awaiting a replay at the present size.
    bool isPictureStale() const { return m_pictureStale; }

    // Strokes in widget points, also for presses that began beside the canvas (the part
    // inside is painted). The mouse's left button drives them; endStroke announces the end. A
    // stroke ends with a stamp on its last point (a segment's own end is left to the next one),
    // at the release point when one is given.
    void beginStroke(QPointF widgetPoint);
    void continueStroke(QPointF widgetPoint);
    void endStroke();
    void endStroke(QPointF widgetPoint);
    bool isStroking() const { return m_leftButtonDown; }
    // While suspended, a left press is no stroke: it goes on to the widget below (panning).
    bool strokesSuspended() const { return m_strokesSuspended; }
    // `cursor` is the pointer over the canvas meanwhile (the hand of a pan), not the brush.
    void setStrokesSuspended(bool suspended, Qt::CursorShape cursor = Qt::OpenHandCursor);

    // Appends a step (a segment or an operation on the whole canvas) and draws it.
    void appendStep(std::shared_ptr<AKPaintStep> step);

    // Steps and drawing.
    std::shared_ptr<AKPaintStep> paintStepFromPoint(QPointF fromPoint, QPointF toPoint) const;
    void clearDrawing();
    void removeAllPixelsDrawed();
    // Makes `steps` (shared, not copied) the session's list and paints it; an absent or
    // empty list leaves an empty canvas with a new empty list.
    void restoreDrawedPoints(std::shared_ptr<AKPaintStepList> steps);
    std::shared_ptr<AKPaintStepList> arrDrawedPoints() const { return m_paintSession.steps(); }

    // The picture: boundsSize() truncated, top row first, premultiplied RGBA8888.
    QImage snapshot();

    // Brush-outline cursor.
    void checkMouseCursor();
    void checkMouseAfterDelay();
    // (pointSize x zoom + 1) squared points: white outer circle, green inner circle, red when
    // erasing; at most kMaxCursorSize across.
    QImage cursorImage() const;
    static constexpr float kMaxCursorSize = 512.0f;
    QCursor brushCursor() const;
    // The brush, or the cursor of suspended strokes.
    QCursor shownCursor() const;

Q_SIGNALS:
    // The frame or the shown part of the picture changed (setGeometry, setViewGeometry).
    void viewGeometryChanged();
    // A stroke ended: the button was released (also after a press that drew nothing).
    void strokeEnded();
    // A stroke's drag added a step (the stroke goes on).
    void strokeMoved();
    // The pointer came over the canvas, or left it.
    void pointerEntered();
    void pointerLeft();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void mouseUp(std::optional<QPointF> location = std::nullopt);
    void mouseEntered();
    void mouseExited();

private:
    // GL side; each needs the canvas buffer bound in a current context.
    void prepareOpenGL();
    void updateMatrices();
    // The display pass for the newest step.
    void drawRect();
    void bindBrush();
    void bindPointSize();
    // The stamp size a segment is drawn with (see maxPointSize).
    float drawnPointSize() const;
    void bindBrushColor();
    void bindEraser();
    void renderLineFromPoint(QPointF fromPoint, QPointF toPoint);
    // Takes over the brush state of a step; true when the stamp changed.
    bool adoptStep(const AKPaintStep &step);
    bool isInside(QPointF viewPoint) const;
    // Whether any stamp of a segment from s to e (view points) of this diameter covers part of
    // the canvas: strokes that start or pass outside paint their part inside.
    bool reachesCanvas(QPointF s, QPointF e, double diameter) const;
    bool reachesCanvas(const AKPaintStep &step) const;
    // Draws an operation on the whole canvas (clear, invert, picture).
    void drawOperation(const AKPaintStep &step);
    void drawCanvasQuad(bool textured);
    // Index of the step from which a replay must paint: the last one that replaces the picture.
    qsizetype replayStart() const;

    // Makes the context current with the canvas buffer bound at the current size; false when
    // there is no usable context yet (then the work is done once the context exists).
    bool beginCanvasDrawing();
    void endCanvasDrawing();
    bool ensureCanvasBuffer();
    void applyCanvasState();
    void applyPendingWork();
    // Draws the newest step now, or leaves it to the replay once a context exists.
    void drawNewestStep();
    void replaySteps();
    // After a size change the canvas shows its picture stretched; the steps are replayed at the
    // new size before anything reads the picture or adds to it. The brush state stays.
    void repaintIfStale();
    void adoptInsideSteps();
    void compositeCanvas();
    bool ensureCompositeProgram();
    void releaseGL(bool keepPicture);
    void contextAboutToBeDestroyed();
    QImage readCanvasPixels();
    void uploadKeptPicture();

    AKPaintSession m_paintSession;
    QPointF m_firstLocation;
    QImage m_brush;
    QColor m_brushColor;
    float m_pointSize = 0.0f;
    float m_brushPixelStep = 0.0f;
    float m_hardness = 0.0f;
    bool m_eraser = false;
    float m_pointAlpha = 0.0f;
    QTimer m_mouseTimer;

    QSizeF m_exactFrame;
    // Magnified view: where the picture shows in widget points (empty rect: fills the widget).
    bool m_magnified = false;
    QRectF m_shownRect;
    float m_viewOpacity = 1.0f;
    bool m_strokesSuspended = false;
    Qt::CursorShape m_suspendedCursor = Qt::OpenHandCursor;
    // The scaled texture of the last picture step drawn, for replays at the same size.
    qint64 m_pictureKey = 0;
    QImage m_pictureTexels;

    QOpenGLFunctions_2_1 *m_gl = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_canvas;
    std::unique_ptr<QOpenGLShaderProgram> m_compositeProgram;
    unsigned int m_brushTexture = 0;
    qint64 m_uploadedBrushKey = 0;
    float m_maxPointSize = 0.0f;
    bool m_stampMarked = false;
    int m_drawingDepth = 0;
    bool m_contextWasCurrent = false;
    bool m_canvasFresh = false;
    bool m_leftButtonDown = false;
    // The stroke's last point has a stamp of its own (a press, a drag that did not move).
    bool m_lastPointStamped = false;

    // Work that waits for a context: the picture of a context that went away, or a replay.
    QImage m_keptPicture;
    bool m_replayPending = false;
    bool m_pictureStale = false;
    // Recorded size over drawn size of the step being drawn (1 for the strokes of this size).
    float m_stepScale = 1.0f;

    mutable qint64 m_cursorKey = -1;
    mutable QCursor m_cursor;
};
