#pragma once

#include "effects/Composition.h"
#include "paint/AKPaintStep.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <memory>
#include <optional>

class CoreFilterObject;
namespace StrokeRaster {
class Picture;
}

// The live preview's sources and jobs. Every request gets a number; a composite is shown only
// when it answers the newest request, so an older job can never replace a newer picture. At
// most one job runs and one waits: a request made while a job runs waits, replacing any request
// that waited before it. The blurred and in-focus layers of the current photo and settings are
// kept, so a request that changes only the mask (a stroke) blends again without blurring
// (unless the layers are made from painted pixels only, Composition::layersFollowMask).
// Main thread only; the jobs run on the global pool and read only what they were handed.
class PreviewController : public QObject
{
    Q_OBJECT
public:
    explicit PreviewController(QObject *parent = nullptr);
    ~PreviewController() override;

    // The fitted photo every preview is made from. A new photo drops the kept layers, and no
    // composite of the old one is shown any more.
    const QImage &photo() const { return m_photo; }
    void setPhoto(const QImage &photo);
    // Green component = weight of the blurred version; it has the photo's size.
    const QImage &mask() const { return m_mask; }
    void setMask(const QImage &mask);
    // The mask drawn from the canvas's steps at `canvasSize`, kept between calls so that only
    // the steps appended since the last one are drawn: a stroke reaches the preview without the
    // canvas being read back. Another size or a list that did not just grow draws all again.
    void drawMask(const AKPaintStepList &steps, QSize canvasSize);

    // Asks for the composite of the photo and the mask as they are when its job starts, with
    // the captured settings. Returns the request's number.
    quint64 request(std::shared_ptr<const CoreFilterObject> settings);
    // The same for a change of the mask only (a stroke): when nothing runs or waits and the
    // kept layers serve, the blend (about a millisecond) is made at once on this thread and
    // the composite is ready on return, so that the window shows it in the frame that shows
    // the stroke instead of one frame later.
    quint64 requestForStroke(std::shared_ptr<const CoreFilterObject> settings);
    quint64 newestRequest() const { return m_newest; }
    // The settings of the newest request for this photo; null before the first.
    std::shared_ptr<const CoreFilterObject> newestSettings() const { return m_newestSettings; }
    // The request whose composite was shown last (0: none yet).
    quint64 shownRequest() const { return m_shown; }
    // A job runs or a request waits.
    bool isBusy() const { return m_running || m_waiting.has_value(); }

    // What the layers depend on besides the photo (and the mask, when they follow it): every
    // setting but the title and the date. A new record field that changes the layers belongs
    // here; the slider fields are read through the table.
    static QByteArray layersKey(const CoreFilterObject &settings);
    // The same for possibly absent settings and the mask, which layers made from painted pixels
    // only (halo-free edges) belong to.
    static QByteArray layersKey(const std::shared_ptr<const CoreFilterObject> &settings,
                                const QImage &mask);

    // Counts, for the tests and the benchmark.
    int jobsStarted() const { return m_jobsStarted; }
    int jobsShown() const { return m_jobsShown; }
    // Finished jobs whose request was no longer the newest: their composite was dropped.
    int jobsOutdated() const { return m_jobsOutdated; }
    // Waiting requests replaced by a newer one before their job started.
    int requestsSuperseded() const { return m_requestsSuperseded; }
    // Jobs that had to make the layers (blur) rather than re-use the kept ones.
    int layersMade() const { return m_layersMade; }

Q_SIGNALS:
    // A request was made (it runs now or waits).
    void requested(quint64 request);
    // The composite of the newest request (null when a step failed).
    void compositeReady(const QImage &composite, quint64 request);
    // Nothing runs and nothing waits.
    void idle();

private:
    struct Pending
    {
        quint64 number = 0;
        std::shared_ptr<const CoreFilterObject> settings;
    };
    struct Result
    {
        quint64 number = 0;
        quint64 photoGeneration = 0;
        QByteArray layersKey;
        Composition::Layers layers;
        QImage composite;
        bool madeLayers = false;
    };
    void start(Pending pending);
    // What is known before a job's work: its number, photo, settings key and reusable layers.
    Result knownBefore(const Pending &pending) const;
    void finished(const Result &result);

    QImage m_photo;
    QImage m_mask;
    std::unique_ptr<StrokeRaster::Picture> m_maskPicture;
    quint64 m_photoGeneration = 0;
    quint64 m_newest = 0;
    std::shared_ptr<const CoreFilterObject> m_newestSettings;
    quint64 m_shown = 0;
    bool m_running = false;
    std::optional<Pending> m_waiting;

    Composition::Layers m_layers;
    QByteArray m_layersKey;
    quint64 m_layersGeneration = 0;

    int m_jobsStarted = 0;
    int m_jobsShown = 0;
    int m_jobsOutdated = 0;
    int m_requestsSuperseded = 0;
    int m_layersMade = 0;
};
