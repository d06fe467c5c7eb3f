// The live preview: the request through the queue, the mask and settings capture on the main
// thread, the blur and composite on the global pool.
#include "controls/FlatSlider.h"
#include "controls/ImageView.h"
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/FlippedImage.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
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
    QMetaObject::invokeMethod(
        this, [this] { applyCustomEnhanceFilterOnPreviewImage(); }, Qt::QueuedConnection);
}

QImage MainScreenVC::addBackgroundToImage(const QImage &image, const QColor &color)
{
    return FlippedImage::addBackgroundToImage(image, color);
}

QString MainScreenVC::captureDateText(const QDateTime &when)
{
    return QLocale().toString(when, QStringLiteral("MMM-dd-yyyy hh:mm:s AP"));
}

std::shared_ptr<CoreFilterObject>
MainScreenVC::createPresetObjectFromSettingWithTitle(const QString &title) const
{
    auto record = std::make_shared<CoreFilterObject>();
    record->setStrPresetTitle(title);
    record->setDateString(captureDateText(QDateTime::currentDateTime()));
    auto value = [this](const char *name) {
        return std::optional<float>(slider(QString::fromLatin1(name))->value());
    };
    record->setBlurAmount(value("sliderBlurAmount"));
    record->setVignetteAmount(value("sliderVignette"));
    record->setContrastAmount(value("sliderContrast"));
    record->setHighlightsAmount(value("sliderHighlights"));
    record->setSaturationAmount(value("sliderSaturation"));
    record->setWarmthAmount(value("sliderWarmth"));
    record->setMotionBlurAmount(value("sliderMotionBlurAmount"));
    record->setInFocusBrightness(value("sliderInFocusBrightness"));
    record->setInFocusSharpness(value("sliderInFocusSharpness"));
    record->setInFocusClarity(value("sliderInFocusClarity"));
    record->setInFocusVividness(value("sliderInFocusVividness"));
    record->setInFocusWarmth(value("sliderInFocusWarmth"));
    record->setEdgeBlurAmount(value("sliderEdgeBlurAmount"));
    record->setColorVignette(m_vignetteColor);
    return record;
}

void MainScreenVC::setMaskImageShared(const QImage &mask)
{
    std::lock_guard lock(m_sources->mutex);
    m_sources->maskImage = mask;
}

void MainScreenVC::setResizedInputImageShared(const QImage &image)
{
    std::lock_guard lock(m_sources->mutex);
    m_sources->resizedInputImage = image;
}

void MainScreenVC::applyCustomEnhanceFilterOnPreviewImage()
{
    m_lastExportedImage = QImage();
    if (m_toolType == ToolPaint || m_toolType == ToolErase)
        setMaskImageShared(addBackgroundToImage(m_paintView->snapshot(), Qt::black));
    if (resizedInputImage().isNull() || maskImage().isNull())
        return;
    std::shared_ptr<const CoreFilterObject> record =
        createPresetObjectFromSettingWithTitle(QString());
    m_isRunningAlgorithm = true;
    ++m_previewJobsStarted;
    QPointer<MainScreenVC> self(this);
    const quint64 request = ++m_sources->latestRequest;
    QThreadPool::globalInstance()->start([self, sources = m_sources, record, request] {
        // A job that has not started by the time a newer request was made would only show a
        // composite the newer one replaces: it steps aside, so that dragging a slider on a slow
        // machine never leaves a queue of stale previews behind.
        if (request != sources->latestRequest.load()) {
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self)
                        ++self->m_previewJobsSuperseded;
                },
                Qt::QueuedConnection);
            return;
        }
        const auto [mask, photo] = sources->copy();
        // The export's own composition, so the preview shows what will be written.
        const QImage composite = Composition::compose(photo, mask, record);
        QMetaObject::invokeMethod(
            qApp,
            [self, composite] {
                if (!self)
                    return;
                self->m_isRunningAlgorithm = false;
                ++self->m_previewJobsShown;
                self->imgvwAfterBokesh->setImage(composite);
                Q_EMIT self->previewShown();
            },
            Qt::QueuedConnection);
    });
}
