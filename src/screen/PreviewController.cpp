/*
 * Turns the photo, the mask and the settings into composites, normally on the global thread pool.
 * A request either starts a job or takes the waiting slot; the job works on its own copies and
 * posts its result to finished() on the main thread. That step keeps the layers, starts the
 * waiting request and then emits the signals. The photo generation and the layers key together
 * decide whether kept layers may be used again.
 */
#include "screen/PreviewController.h"

#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "paint/StrokeRaster.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>

PreviewController::PreviewController(QObject *parent) : QObject(parent) {}

// A job still running keeps its own copies; its answer finds no controller and is dropped.
PreviewController::~PreviewController() = default;

void PreviewController::setPhoto(const QImage &photo)
{
    // Copies of a QImage share their cacheKey until one is changed, so handing in the same photo
    // again keeps the layers.
    if (photo.cacheKey() == m_photo.cacheKey())
        return;
    m_photo = photo;
    // A running job still carries the old generation, so finished() drops its result even if its
    // number is the newest.
    ++m_photoGeneration;
    m_newestSettings.reset();
    m_layers = {};
    m_layersKey.clear();
}

// Starts no job: the mask is used from the next job on, and a later drawMask() replaces it.
void PreviewController::setMask(const QImage &mask)
{
    m_mask = mask;
}

void PreviewController::drawMask(const AKPaintStepList &steps, QSize canvasSize)
{
    if (!m_maskPicture || m_maskPicture->size() != canvasSize)
        m_maskPicture = std::make_unique<StrokeRaster::Picture>(canvasSize);
    m_maskPicture->draw(steps);
    m_mask = m_maskPicture->mask();
}

QByteArray PreviewController::layersKey(const std::shared_ptr<const CoreFilterObject> &settings,
                                        const QImage &mask)
{
    QByteArray key = settings ? layersKey(*settings) : QByteArray();
    // Added only when the layers depend on the mask; otherwise each stroke would change the key
    // and force a new blur.
    if (Composition::layersFollowMask(settings))
        key += ' ' + QByteArray::number(mask.cacheKey());
    return key;
}

QByteArray PreviewController::layersKey(const CoreFilterObject &settings)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    // The slider fields, also those the coded form leaves out, then the rest of the record.
    for (const SliderTable::Row &row : SliderTable::rows) {
        const std::optional<float> v = SliderTable::valueIn(settings, row.id);
        // The flag keeps an absent value apart from a stored zero: the first writes false and 0,
        // the second true and 0.
        out << bool(v) << v.value_or(0.0f);
    }
    const std::optional<QColor> colour = settings.colorVignette();
    out << bool(colour) << colour.value_or(QColor());
    out << settings.motionBlurType() << settings.motionblurCenter();
    const std::optional<bool> haloFree = settings.isHaloFreeOn();
    out << bool(haloFree) << haloFree.value_or(false);
    out << settings.redactionStyle().value_or(0) << settings.fillColor().value_or(QColor())
        << settings.pixelCell().value_or(0.0f);
    // The coded form without the texts, which change no pixel.
    QJsonObject coded;
    settings.encodeWithCoder(coded);
    coded.remove(QStringLiteral("strPresetTitle"));
    coded.remove(QStringLiteral("dateString"));
    out << QJsonDocument(coded).toJson(QJsonDocument::Compact);
    return key;
}

quint64 PreviewController::request(std::shared_ptr<const CoreFilterObject> settings)
{
    m_newestSettings = settings;
    Pending pending{++m_newest, std::move(settings)};
    // If 5 runs and 6 waits, request 7 takes the place of 6, which is never started. When 5 ends,
    // its number is no longer the newest, so its composite is dropped and 7 starts.
    if (m_running) {
        if (m_waiting)
            ++m_requestsSuperseded;
        m_waiting = std::move(pending);
    } else {
        start(std::move(pending));
    }
    Q_EMIT requested(m_newest);
    return m_newest;
}

quint64 PreviewController::requestForStroke(std::shared_ptr<const CoreFilterObject> settings)
{
    // Blending here while a job runs would break the rule of one job at a time, so the stroke
    // queues like any other request.
    if (m_running || m_waiting)
        return request(std::move(settings));
    m_newestSettings = settings;
    Pending pending{++m_newest, std::move(settings)};
    Result result = knownBefore(pending);
    if (result.layers.isNull()) {
        start(std::move(pending));
        Q_EMIT requested(m_newest);
        return m_newest;
    }
    Q_EMIT requested(m_newest);
    // The flag and the count are set as start() does, because finished() clears the one and adds
    // to the shown or outdated count that goes with the other.
    m_running = true;
    ++m_jobsStarted;
    result.composite = Composition::blend(result.layers, m_mask, pending.settings);
    finished(result);
    return pending.number;
}

PreviewController::Result PreviewController::knownBefore(const Pending &pending) const
{
    Result known;
    known.number = pending.number;
    known.photoGeneration = m_photoGeneration;
    known.layersKey = layersKey(pending.settings, m_mask);
    // Layers from another photo or other settings must not be blended; when a condition fails they
    // stay null, which tells the caller to make them.
    if (m_layersGeneration == m_photoGeneration && !m_layers.isNull() &&
        m_layersKey == known.layersKey)
        known.layers = m_layers;
    return known;
}

void PreviewController::start(Pending pending)
{
    m_running = true;
    ++m_jobsStarted;
    QPointer<PreviewController> self(this);
    // The images and settings are captured by value, so a setPhoto() or setMask() during the job
    // does not reach it. QImage shares its pixels, which keeps these copies cheap.
    QThreadPool::globalInstance()->start([self, known = knownBefore(pending), photo = m_photo,
                                          mask = m_mask,
                                          settings = std::move(pending.settings)]() mutable {
        Result result = std::move(known);
        if (result.layers.isNull()) {
            // The mask is read only for halo-free edges, which blur from painted pixels only.
            result.layers = Composition::makeLayers(photo, settings, mask);
            result.madeLayers = true;
        }
        result.composite = Composition::blend(result.layers, mask, settings);
        // Posted to qApp because the controller may be gone by now; the QPointer is tested only on
        // the main thread, where the controller lives.
        QMetaObject::invokeMethod(
            qApp,
            [self, result = std::move(result)] {
                if (self)
                    self->finished(result);
            },
            Qt::QueuedConnection);
    });
}

void PreviewController::finished(const Result &result)
{
    m_running = false;
    if (result.madeLayers)
        ++m_layersMade;
    // Layers of the same photo are kept even when the request is outdated, so the next job can
    // reuse them if its key matches.
    const bool samePhoto = result.photoGeneration == m_photoGeneration;
    if (samePhoto && !result.layers.isNull()) {
        m_layers = result.layers;
        m_layersKey = result.layersKey;
        m_layersGeneration = result.photoGeneration;
    }
    const bool newest = samePhoto && result.number == m_newest;
    if (newest) {
        ++m_jobsShown;
        m_shown = result.number;
    } else
        ++m_jobsOutdated;
    // Started after the layers are stored, so that knownBefore() finds them, and before the
    // signals, so that a request made in a slot waits instead of running beside this one.
    if (m_waiting) {
        Pending next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    }
    if (newest)
        Q_EMIT compositeReady(result.composite, result.number);
    // Tested last, since a slot of compositeReady may have made a new request.
    if (!isBusy())
        Q_EMIT idle();
}
