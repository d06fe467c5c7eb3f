// The canvas over the photo is CanvasController's; the screen makes it with the preview's driver
// and repaints it when the photo is laid out anew.
#include "paint/AKPaintView.h"
#include "screen/CanvasController.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewDriver.h"

void MainScreenVC::buildCanvas(QWidget *container)
{
    CanvasController::Screen s;
    s.container = container;
    s.tracking = m_ui.touchDrawView;
    s.document = m_document;
    s.state = m_state;
    s.panel = m_panel;
    s.hardness = [this] { return hardnessFromSlider(); };
    m_canvas = new CanvasController(std::move(s), this);
    m_previewDriver = new PreviewDriver({m_document, m_preview, m_canvas->canvas(), m_state}, this);
    m_canvas->drive(m_previewDriver);
}

AKPaintView *MainScreenVC::paintView() const
{
    return m_canvas ? m_canvas->canvas() : nullptr;
}

AKPaintControl *MainScreenVC::paintControl() const
{
    return m_canvas ? m_canvas->brush() : nullptr;
}

void MainScreenVC::brushDrawedRegionUpdate()
{
    m_canvas->strokeEnded();
}

void MainScreenVC::mousemoveOutFromImageRegion()
{
    m_canvas->pointerLeft();
}

void MainScreenVC::mousemoveInsideImageRegion()
{
    m_canvas->pointerEntered();
}

void MainScreenVC::adjustPaintEraseview()
{
    resizeImageToFitContainer(m_document->photo());
    m_canvas->canvas()->show();
    m_canvas->applyBrush();
    // The kept strokes come back at once; an intake does it once, at its end.
    if (m_intakeDepth > 0)
        m_repaintPending = true;
    else
        m_canvas->repaintKept();
}
