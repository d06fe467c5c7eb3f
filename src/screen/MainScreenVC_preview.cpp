// The live preview: what asks for a composition is PreviewDriver's; numbering, the jobs and the
// kept layers are the preview controller's.
#include "effects/FlippedImage.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewDriver.h"
#include "screen/SettingsPanel.h"

QImage MainScreenVC::addBackgroundToImage(const QImage &image, const QColor &color)
{
    return FlippedImage::addBackgroundToImage(image, color);
}

QString MainScreenVC::captureDateText(const QDateTime &when)
{
    return SettingsPanel::captureDateText(when);
}

void MainScreenVC::applyCustomEnhanceFilterOnPreviewImage()
{
    m_previewDriver->requestNow();
}
