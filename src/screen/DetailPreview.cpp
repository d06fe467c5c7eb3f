/*
 * Computes the visible region of a zoomed photo on the global pool and brings it back to the main
 * thread through a queued call. request() numbers a job and starts it or leaves it waiting,
 * start() lends it the kept picture and layers that still fit, and finished() takes back what it
 * made, starts the waiting job and signals. Two counters steer this: the number decides whether an
 * answer is shown, the generation whether its by-products are kept.
 */
#include "screen/DetailPreview.h"

#include "effects/CoreFilterObject.h"
#include "imagefiles/FileUtils.h"
#include "screen/PreviewController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

DetailPreview::DetailPreview(QObject *parent) : QObject(parent) {}

// A job still running keeps its own copies; its answer finds no controller and is dropped.
DetailPreview::~DetailPreview() = default;

// The region is not part of the key, because the job itself checks whether the kept layers cover
// it.
QByteArray DetailPreview::layersKey(const Request &request)
{
    return QByteArray::number(request.photo.cacheKey()) + ' ' +
           QByteArray::number(request.pictureSize.width()) + 'x' +
           QByteArray::number(request.pictureSize.height()) + ' ' +
           PreviewController::layersKey(request.settings, request.mask);
}

quint64 DetailPreview::request(Request request)
{
    QByteArray key = layersKey(request);
    // The key is taken beforehand, since the request is moved away here. With m_newest at 4 the
    // job gets number 5.
    Job job{++m_newest, m_generation, std::move(request), std::move(key), {}, {}};
    // A job already waiting is replaced, so its number never gets an answer.
    if (m_running)
        m_waiting = std::move(job);
    else
        start(std::move(job));
    return m_newest;
}

void DetailPreview::forget()
{
    m_waiting.reset();
    m_picture = QImage();
    m_pictureSource = 0;
    m_kept = {};
    // The running job's answer is no longer the newest, and what it made is not kept.
    ++m_newest;
    // A job from generation 3 that ends in generation 4 cannot refill the members emptied above
    // with the former photo's data.
    ++m_generation;
}

void DetailPreview::start(Job job)
{
    m_running = true;
    if (job.request.pictureSize != job.request.photo.size() &&
        m_picture.size() == job.request.pictureSize &&
        m_pictureSource == job.request.photo.cacheKey())
        job.picture = m_picture;
    if (m_kept.key == job.layersKey)
        job.kept = m_kept;
    QPointer<DetailPreview> self(this);
    QThreadPool::globalInstance()->start([self, job = std::move(job)]() mutable {
        Finished result;
        result.generation = job.generation;
        const Request &r = job.request;
        result.detail.number = job.number;
        result.detail.photoKey = r.photo.cacheKey();
        result.detail.pictureSize = r.pictureSize;
        QImage picture = r.photo;
        if (r.pictureSize != r.photo.size()) {
            // The photo at the zoom, as the live preview scales it to the fitted size.
            picture = job.picture.isNull()
                          ? FileUtils::sharedUtils().scaleImage(r.photo, QSizeF(r.pictureSize))
                          : job.picture;
            result.picture = picture;
        }
        const QRect region = r.region.intersected(picture.rect());
        result.detail.region = region;
        // When scaling gave another size than asked for, the composite stays null and ready()
        // carries that.
        if (!region.isEmpty() && picture.size() == r.pictureSize) {
            result.detail.photo = picture.copy(region);
            if (r.mask.isNull()) {
                result.detail.composite = result.detail.photo;
            } else {
                result.kept = std::move(job.kept);
                if (!result.kept.layers.covers(region)) {
                    // The key travels with the new layers so that start() can match them to a
                    // later request.
                    result.kept.key = job.layersKey;
                    result.kept.layers =
                        RegionComposition::makeLayers(picture, region, r.mask, r.settings);
                    result.madeLayers = true;
                }
                result.detail.composite = RegionComposition::blend(
                    result.kept.layers, r.mask, picture.size(), region, r.settings);
            }
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, result = std::move(result)]() mutable {
                if (self)
                    self->finished(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void DetailPreview::finished(Finished result)
{
    m_running = false;
    if (result.madeLayers)
        ++m_layersMade;
    const bool current = result.generation == m_generation;
    if (current && !result.picture.isNull() && result.picture.size() == result.detail.pictureSize) {
        m_picture = result.picture;
        m_pictureSource = result.detail.photoKey;
    }
    if (current && !result.kept.layers.isNull())
        m_kept = std::move(result.kept);
    // False whenever a job waits, since the waiting one has a higher number.
    const bool newest = result.detail.number == m_newest;
    // Started only after the picture and layers are stored above, so that this job can borrow
    // them.
    if (m_waiting) {
        Job next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    }
    if (newest)
        Q_EMIT ready(result.detail);
    // Asked afresh, because a slot of ready() may have made a new request.
    if (!isBusy())
        Q_EMIT idle();
}
