#pragma once

#include "effects/RegionComposition.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <memory>
#include <optional>

class CoreFilterObject;

// The full-resolution detail of a zoomed view: the composite of the visible part only, made
// from the photo (or, below 100 %, from the photo scaled to the zoom) with the mask enlarged
// as the export enlarges it, so that at 100 % it shows the very pixels the export writes there.
// Requests are numbered like the live preview's: at most one job runs and one waits, and only
// the newest request's detail is handed out. The layers of the last region are kept, so a
// request that changes only the mask (a stroke) blends again; the photo scaled to the last
// zoom below 100 % is kept too. Main thread only; the jobs run on the global pool.
class DetailPreview : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QImage photo;      // at full resolution
        QSize pictureSize; // the photo's size, or smaller: the photo scaled to it
        QRect region;      // of the picture
        QImage mask;       // the painted mask at any size; null: the photo itself
        std::shared_ptr<const CoreFilterObject> settings;
    };
    struct Detail
    {
        quint64 number = 0;
        qint64 photoKey = 0;
        QSize pictureSize;
        QRect region;
        QImage composite; // the region's composite (the picture's pixels without a mask)
        QImage photo;     // the region of the picture itself, for the unedited view
        bool isNull() const { return composite.isNull(); }
    };

    explicit DetailPreview(QObject *parent = nullptr);
    ~DetailPreview() override;

    quint64 request(Request request);
    // Drops what is kept (the layers, the scaled photo) and any detail still to come: a new
    // photo came in.
    void forget();
    quint64 newestRequest() const { return m_newest; }
    bool isBusy() const { return m_running || m_waiting.has_value(); }
    // Jobs that made the layers rather than blending kept ones.
    int layersMade() const { return m_layersMade; }

Q_SIGNALS:
    // The detail of the newest request (null when a step failed).
    void ready(const DetailPreview::Detail &detail);
    void idle();

private:
    struct Kept
    {
        QByteArray key; // photo, picture size and what the layers depend on
        RegionComposition::Layers layers;
    };
    struct Job
    {
        quint64 number = 0;
        quint64 generation = 0;
        Request request;
        QByteArray layersKey; // layersKey(request)
        QImage picture; // the scaled photo kept from an earlier job (null: make it, or the photo)
        Kept kept;
    };
    struct Finished
    {
        quint64 generation = 0;
        Detail detail;
        QImage picture; // the scaled photo the job used (null: the photo itself)
        Kept kept;
        bool madeLayers = false;
    };
    void start(Job job);
    void finished(Finished result);
    static QByteArray layersKey(const Request &request);

    quint64 m_newest = 0;
    quint64 m_generation = 0; // what a job keeps counts only for the generation it started in
    bool m_running = false;
    std::optional<Job> m_waiting;
    QImage m_picture; // the last scaled photo
    qint64 m_pictureSource = 0;
    Kept m_kept;
    int m_layersMade = 0;
};
