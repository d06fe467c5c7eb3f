// The paint canvas laid over the fitted photo: showing, hiding, keeping and repainting strokes.
// Strokes are kept relative to the photo (places and sizes follow the canvas's width), so a new
// layout changes how the mask is drawn on screen, never what it covers of the photo.
#include "controls/FlatSlider.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewDriver.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"
#include "screen/TouchDrawView.h"

#include <QPointer>
#include <utility>

void MainScreenVC::buildCanvas(QWidget *container)
{
    m_paintView = new AKPaintView(container);
    m_paintView->setObjectName(QStringLiteral("paintView"));
    m_paintView->hide();
    m_paintControl = std::make_unique<AKPaintControl>(m_paintView.data());
    connect(m_paintView, &AKPaintView::strokeEnded, this, &MainScreenVC::brushDrawedRegionUpdate);
    connect(m_paintView, &AKPaintView::strokeMoved, this, &MainScreenVC::brushDraggedRegionUpdate);
    // Over the photo the canvas takes the pointer; off it, the tracking view below tells.
    connect(m_paintView, &AKPaintView::pointerLeft, this,
            &MainScreenVC::mousemoveOutFromImageRegion);
    connect(m_paintView, &AKPaintView::pointerEntered, this,
            &MainScreenVC::mousemoveInsideImageRegion);
    auto *tracking = static_cast<TouchDrawView *>(m_ui.touchDrawView.data());
    connect(tracking, &TouchDrawView::pointerLeft, this,
            &MainScreenVC::mousemoveOutFromImageRegion);
    connect(tracking, &TouchDrawView::pointerEntered, this,
            &MainScreenVC::mousemoveInsideImageRegion);
    // The canvas above the tracking view, both above the photo views.
    m_ui.touchDrawView->raise();
    m_paintView->raise();
}

void MainScreenVC::initialCanvasSet()
{
    m_paintView->setViewOpacity(0.6f);
    m_paintControl->setColor(QColor::fromRgbF(0, 1, 0, 1));
}

void MainScreenVC::placeCanvas(const QRectF &frame)
{
    m_paintView->setGeometry(frame);
}

void MainScreenVC::showCanvasCleared()
{
    m_paintView->clearDrawing();
    m_paintView->show();
}

void MainScreenVC::hideCanvasCleared()
{
    m_paintView->hide();
    m_paintView->clearDrawing();
}

void MainScreenVC::keepCanvasSteps()
{
    m_document->keepSteps(m_paintView->arrDrawedPoints());
}

void MainScreenVC::applyBrushFromSliders()
{
    // Hardness first: the stamp size follows from it.
    const float h = hardnessFromSlider();
    m_paintControl->setHardness(h);
    m_paintView->setHardness(h);
    m_paintControl->setLineWidth(m_panel->value(SliderTable::Slider::BrushDiameter));
    m_paintControl->setEraser(toolType() != ToolPaint);
}

void MainScreenVC::adjustPaintEraseview()
{
    resizeImageToFitContainer(m_document->photo());
    m_paintView->show();
    applyBrushFromSliders();
    // The kept strokes come back at once; an intake does it once, at its end.
    if (m_intakeDepth > 0)
        m_repaintPending = true;
    else
        drawPaintCustomAlfterDelay();
}

void MainScreenVC::drawPaintCustomAlfterDelay()
{
    m_paintView->clearDrawing();
    m_paintView->restoreDrawedPoints(m_document->steps());
    m_previewDriver->requestSoon();
    // A replay leaves the canvas with the last stroke's brush; new strokes take the panel's.
    if (m_state->hasTool())
        applyBrushFromSliders();
}

void MainScreenVC::brushDrawedRegionUpdate()
{
    if (!m_state->hasTool())
        return;
    m_document->keepSteps(m_paintView->arrDrawedPoints());
    m_comforts->strokeRecorded();
    m_previewDriver->requestForStroke();
}

void MainScreenVC::brushDraggedRegionUpdate()
{
    // Over a shown overlay the stroke is seen on the canvas; following it with the blur too
    // would add a repaint of the whole after view to every dragged frame (with software
    // OpenGL about half as much again as the canvas's own).
    if (!m_state->hasTool() || m_paintView->viewOpacity() > 0.0f ||
        std::exchange(m_dragPreviewPending, true))
        return;
    // The moves queued meanwhile are drawn into the same request; the preview controller
    // keeps at most one job waiting behind the running one.
    QPointer<MainScreenVC> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_dragPreviewPending = false;
            if (self->m_paintView->isStroking())
                self->m_previewDriver->requestForStroke();
        },
        Qt::QueuedConnection);
}

void MainScreenVC::mousemoveOutFromImageRegion()
{
    if (!m_state->hasTool())
        return;
    // Showing or hiding a view under a resting pointer sends enter and leave events of its own;
    // acting only on a real change keeps those from bouncing between the two views.
    if (!m_paintView->isHidden())
        m_paintView->hide();
    if (m_ui.touchDrawView->isHidden())
        m_ui.touchDrawView->show();
}

void MainScreenVC::mousemoveInsideImageRegion()
{
    if (!m_state->hasTool())
        return;
    if (m_paintView->isHidden())
        m_paintView->show();
}
