// The paint canvas laid over the fitted photo: showing, hiding, keeping and repainting strokes.
#include "controls/FlatSlider.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"
#include "screen/TouchDrawView.h"

#include <QTimer>

void MainScreenVC::buildCanvas(QWidget *container)
{
    m_paintView = new AKPaintView(container);
    m_paintView->setObjectName(QStringLiteral("paintView"));
    m_paintView->hide();
    m_paintControl = std::make_unique<AKPaintControl>(m_paintView.data());
    // The canvas above the tracking view, both above the photo views.
    touchDrawView->raise();
    m_paintView->raise();
}

void MainScreenVC::initialCanvasSet()
{
    m_paintView->setViewOpacity(0.6f);
    m_paintControl->setColor(QColor::fromRgbF(0, 1, 0, 1));
}

void MainScreenVC::placeCanvas(const QRect &frame)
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
    m_arrDrawedPointsForCustomBrushOption = m_paintView->arrDrawedPoints();
}

void MainScreenVC::adjustPaintEraseview()
{
    resizeImageToFitContainer(m_inputImage);
    m_paintView->show();
    const float h = hardnessFromSlider();
    m_paintControl->setHardness(h);
    m_paintView->setHardness(h);
    m_paintControl->setLineWidth(slider(QStringLiteral("sliderBrushDiameter"))->value());
    m_paintControl->setEraser(m_toolType != ToolPaint);
    // Never cancelled: every call repaints once.
    QTimer::singleShot(1000, this, [this] { drawPaintCustomAlfterDelay(); });
}

void MainScreenVC::drawPaintCustomAlfterDelay()
{
    m_paintView->clearDrawing();
    m_paintView->restoreDrawedPoints(m_arrDrawedPointsForCustomBrushOption);
    btnProcessTapped(nullptr);
    QTimer::singleShot(500, this, [this] { hadleSliderBrushDiameter(nullptr); });
}

void MainScreenVC::brushDrawedRegionUpdate()
{
    if (m_toolType != ToolPaint && m_toolType != ToolErase)
        return;
    m_arrDrawedPointsForCustomBrushOption = m_paintView->arrDrawedPoints();
    btnProcessTapped(nullptr);
}

void MainScreenVC::mousemoveOutFromImageRegion()
{
    if (m_toolType != ToolPaint && m_toolType != ToolErase)
        return;
    // Showing or hiding a view under a resting pointer sends enter and leave events of its own;
    // acting only on a real change keeps those from bouncing between the two views.
    if (!m_paintView->isHidden())
        m_paintView->hide();
    if (touchDrawView->isHidden())
        touchDrawView->show();
}

void MainScreenVC::mousemoveInsideImageRegion()
{
    if (m_toolType != ToolPaint && m_toolType != ToolErase)
        return;
    if (m_paintView->isHidden())
        m_paintView->show();
}
