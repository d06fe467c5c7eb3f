// The live preview: the request through the queue, the mask on the main thread; numbering, the jobs
// and the kept layers are the preview controller's.
#include "controls/ImageView.h"
#include "effects/CoreFilterObject.h"
#include "effects/FlippedImage.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"
#include "screen/SettingsPanel.h"

#include <QApplication>
#include <QDateTime>
#include <QThreadPool>

// Only defers a request to a later turn of the main loop; nothing is filtered on it.
static QThreadPool &previewRequestQueue()
{
    static QThreadPool *queue = new QThreadPool(qApp);
    return *queue;
}

void MainScreenVC::btnProcessTapped(QObject *)
{
    QPointer<MainScreenVC> self(this);
    previewRequestQueue().start([self] {
        if (self)
            self->applyeffectOnPreviewInBackground();
    });
}

void MainScreenVC::applyeffectOnPreviewInBackground()
{
    QPointer<MainScreenVC> self(this);
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (self)
                self->applyCustomEnhanceFilterOnPreviewImage();
        },
        Qt::QueuedConnection);
}

QImage MainScreenVC::addBackgroundToImage(const QImage &image, const QColor &color)
{
    return FlippedImage::addBackgroundToImage(image, color);
}

QString MainScreenVC::captureDateText(const QDateTime &when)
{
    return SettingsPanel::captureDateText(when);
}

void MainScreenVC::drawPreviewMask()
{
    // The canvas's picture is boundsSize() truncated; the steps are drawn at that size on the
    // CPU rather than read back from the GL canvas after every stroke.
    const QSizeF bounds = m_paintView->boundsSize();
    const auto steps = m_paintView->arrDrawedPoints();
    m_preview->drawMask(steps ? *steps : AKPaintStepList(),
                        QSize(int(bounds.width()), int(bounds.height())));
}

void MainScreenVC::previewStroke()
{
    m_document->setLastExport(QImage());
    drawPreviewMask();
    if (m_preview->photo().isNull() || m_preview->mask().isNull())
        return;
    m_preview->requestForStroke(m_document->settings());
}

void MainScreenVC::applyCustomEnhanceFilterOnPreviewImage()
{
    m_document->setLastExport(QImage());
    if (m_state->hasTool())
        drawPreviewMask();
    if (m_preview->photo().isNull() || m_preview->mask().isNull())
        return;
    m_preview->request(m_document->settings());
}
