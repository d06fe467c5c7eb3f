#include "screen/CanvasController.h"

#include "controls/IMGButton.h"
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewDriver.h"
#include "screen/ScreenState.h"
#include "screen/SettingsPanel.h"
#include "screen/TouchDrawView.h"

#include <utility>

CanvasController::CanvasController(Screen screen, QObject *parent)
    : QObject(parent), m_s(std::move(screen))
{
    m_canvas = new AKPaintView(m_s.container);
    m_canvas->setObjectName(QStringLiteral("paintView"));
    m_canvas->hide();
    m_brush = std::make_unique<AKPaintControl>(m_canvas.data());
    // Over the photo the canvas takes the pointer; off it, the tracking view below tells.
    connect(m_canvas, &AKPaintView::pointerLeft, this, &CanvasController::pointerLeft);
    connect(m_canvas, &AKPaintView::pointerEntered, this, &CanvasController::pointerEntered);
    auto *tracking = static_cast<TouchDrawView *>(m_s.tracking);
    connect(tracking, &TouchDrawView::pointerLeft, this, &CanvasController::pointerLeft);
    connect(tracking, &TouchDrawView::pointerEntered, this, &CanvasController::pointerEntered);
    // The canvas above the tracking view, both above the photo views.
    m_s.tracking->raise();
    m_canvas->raise();
}

CanvasController::~CanvasController() = default;

void CanvasController::drive(PreviewDriver *preview)
{
    m_preview = preview;
    connect(m_canvas, &AKPaintView::strokeEnded, this, &CanvasController::strokeEnded);
    connect(m_canvas, &AKPaintView::strokeMoved, this, &CanvasController::strokeMoved);
}

void CanvasController::setUp()
{
    m_canvas->setViewOpacity(0.6f);
    m_brush->setColor(QColor::fromRgbF(0, 1, 0, 1));
}

void CanvasController::place(const QRectF &frame)
{
    m_canvas->setGeometry(frame);
}

void CanvasController::showCleared()
{
    m_canvas->clearDrawing();
    m_canvas->show();
}

void CanvasController::hideCleared()
{
    m_canvas->hide();
    m_canvas->clearDrawing();
}

void CanvasController::keepSteps()
{
    m_s.document->keepSteps(m_canvas->arrDrawedPoints());
}

void CanvasController::applyBrush()
{
    // Hardness first: the stamp size follows from it.
    const float h = m_s.hardness();
    m_brush->setHardness(h);
    m_canvas->setHardness(h);
    m_brush->setLineWidth(m_s.panel->value(SliderTable::Slider::BrushDiameter));
    m_brush->setEraser(m_s.state->tool() != ScreenState::ToolPaint);
}

void CanvasController::repaintKept()
{
    m_canvas->clearDrawing();
    m_canvas->restoreDrawedPoints(m_s.document->steps());
    m_preview->requestSoon();
    // A replay leaves the canvas with the last stroke's brush; new strokes take the panel's.
    if (m_s.state->hasTool())
        applyBrush();
}

void CanvasController::strokeEnded()
{
    if (!m_s.state->hasTool())
        return;
    keepSteps();
    Q_EMIT strokeKept();
    m_preview->requestForStroke();
}

void CanvasController::strokeMoved()
{
    // Over a shown overlay the stroke is seen on the canvas; following it with the blur too
    // would add a repaint of the whole after view to every dragged frame (with software
    // OpenGL about half as much again as the canvas's own).
    if (!m_s.state->hasTool() || m_canvas->viewOpacity() > 0.0f ||
        std::exchange(m_dragPreviewPending, true))
        return;
    // The moves queued meanwhile are drawn into the same request; the preview controller
    // keeps at most one job waiting behind the running one.
    QPointer<CanvasController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_dragPreviewPending = false;
            if (self->m_canvas->isStroking())
                self->m_preview->requestForStroke();
        },
        Qt::QueuedConnection);
}

void CanvasController::pointerLeft()
{
    if (!m_s.state->hasTool())
        return;
    // Showing or hiding a view under a resting pointer sends enter and leave events of its own;
    // acting only on a real change keeps those from bouncing between the two views.
    if (!m_canvas->isHidden())
        m_canvas->hide();
    if (m_s.tracking->isHidden())
        m_s.tracking->show();
}

void CanvasController::pointerEntered()
{
    if (!m_s.state->hasTool())
        return;
    if (m_canvas->isHidden())
        m_canvas->show();
}
