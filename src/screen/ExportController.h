#pragma once

#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageProblem.h"
#include "imagefiles/ImageWriteResult.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PreviewController;

// The full-resolution rendering of an export or a share, with a state of its own, apart from
// the preview: a start asked for while a preview computes waits for it, then runs; at most one
// rendering runs. The stage is reported as it goes, and a Cancel before the writing begins
// leaves nothing written. Main thread only; the rendering runs on the global pool.
class ExportController : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Idle,
        WaitingForPreview, // an export or share was asked for while a preview computes
        Rendering,         // reading, blurring, blending or writing
        Cancelling,        // the rendering finishes its stage, then stops without writing
    };
    Q_ENUM(State)

    struct Result
    {
        QImage image;          // the rendering, when the request kept it
        bool rendered = false; // also when it went straight into the file
        QString path;          // where it was to be written; empty for a share
        bool cancelled = false;
        ImageProblem problem;                    // why nothing was rendered
        std::optional<ImageWriteResult> written; // set when a file was to be written
    };

    // The request is made only when the rendering starts, after any waiting, so that it holds
    // the settings and the mask as they are then.
    using RequestMaker = std::function<ExportPipeline::Request()>;

    explicit ExportController(PreviewController *preview, QObject *parent = nullptr);
    ~ExportController() override;

    State state() const { return m_state; }
    bool isBusy() const { return m_state != State::Idle; }
    // The stage the rendering is in; none before it reports its first.
    std::optional<ExportPipeline::Stage> stage() const { return m_stage; }
    // Whether a Cancel can still stop the rendering before anything is written.
    bool canCancel() const;

    // Runs `action` once no preview computes, at once when none does. Busy meanwhile; refused
    // (false) while busy already.
    bool afterPreview(std::function<void()> action);
    // Renders, then writes when the request names an output path (in bands where it can be
    // when the request keeps no rendering). Refused (false) while a rendering runs or waits.
    bool start(RequestMaker makeRequest);
    // Drops a waiting start; a running rendering stops before it writes.
    void cancel();

Q_SIGNALS:
    void stateChanged(ExportController::State state);
    void stageChanged(ExportPipeline::Stage stage);
    void finished(const ExportController::Result &result);

private:
    // 0 rendering, 1 cancelled, 2 writing: the worker and cancel() race for it.
    enum Phase : int
    {
        PhaseRendering,
        PhaseCancelled,
        PhaseWriting
    };
    void setState(State state);
    void run(const ExportPipeline::Request &request);
    void done(Result result);

    QPointer<PreviewController> m_preview;
    State m_state = State::Idle;
    std::optional<ExportPipeline::Stage> m_stage;
    std::function<void()> m_waitingAction;
    std::shared_ptr<std::atomic<int>> m_phase;
};
