/*
 * Takes a rendering from the request, through a possible wait for the preview, to a pool thread
 * and back. m_state belongs to the main thread, while m_phase is an atomic shared with the worker:
 * cancel() and the worker each try to move it away from rendering, and only one succeeds. Stages
 * and the result return as queued calls, and done() goes back to Idle before it emits finished().
 */
#include "screen/ExportController.h"

#include "screen/PreviewController.h"

#include <QCoreApplication>
#include <QThreadPool>

ExportController::ExportController(PreviewController *preview, QObject *parent)
    : QObject(parent), m_preview(preview)
{
    connect(preview, &PreviewController::idle, this, [this] {
        if (m_state != State::WaitingForPreview || !m_waitingAction)
            return;
        std::function<void()> action = std::move(m_waitingAction);
        m_waitingAction = {};
        // Idle comes before the action, which may itself call start(), and that refuses while
        // busy.
        setState(State::Idle);
        action();
    });
}

// A rendering still running finishes on its own; its answer finds no controller.
ExportController::~ExportController() = default;

void ExportController::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

bool ExportController::canCancel() const
{
    if (m_state == State::WaitingForPreview)
        return true;
    // Only a look at the phase: the worker may begin writing right after, so cancel() settles it
    // with its exchange.
    return m_state == State::Rendering && m_phase && m_phase->load() == PhaseRendering;
}

bool ExportController::afterPreview(std::function<void()> action)
{
    if (isBusy())
        return false;
    if (m_preview && m_preview->isBusy()) {
        m_waitingAction = std::move(action);
        setState(State::WaitingForPreview);
        return true;
    }
    action();
    return true;
}

bool ExportController::start(RequestMaker makeRequest)
{
    return afterPreview([this, makeRequest = std::move(makeRequest)] { run(makeRequest()); });
}

void ExportController::cancel()
{
    if (m_state == State::WaitingForPreview) {
        m_waitingAction = {};
        setState(State::Idle);
        return;
    }
    if (m_state != State::Rendering || !m_phase)
        return;
    int expected = PhaseRendering;
    // If the worker has claimed the writing, the exchange fails, the state stays Rendering and the
    // export completes.
    if (m_phase->compare_exchange_strong(expected, PhaseCancelled))
        setState(State::Cancelling);
}

void ExportController::run(const ExportPipeline::Request &request)
{
    m_stage.reset();
    m_phase = std::make_shared<std::atomic<int>>(PhaseRendering);
    setState(State::Rendering);
    QPointer<ExportController> self(this);
    auto report = [self](ExportPipeline::Stage stage) {
        QMetaObject::invokeMethod(
            qApp,
            [self, stage] {
                if (self && self->m_state != State::Idle) {
                    self->m_stage = stage;
                    Q_EMIT self->stageChanged(stage);
                }
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([self, request, report, phase = m_phase] {
        Result result;
        result.path = request.outputPath;
        ExportPipeline::Request rendering = request;
        // The writing waits for the check that no Cancel came first; once it begins, a Cancel
        // comes too late (also when the pipeline asks again on another road).
        rendering.mayWrite = [phase] {
            int expected = PhaseRendering;
            // A failed exchange puts the actual phase into expected: a second call finds
            // PhaseWriting and gets true, one after a Cancel finds PhaseCancelled and gets false.
            return phase->compare_exchange_strong(expected, PhaseWriting) ||
                   expected == PhaseWriting;
        };
        const ExportPipeline::Outcome outcome = ExportPipeline::run(rendering, report);
        result.image = outcome.image;
        result.rendered = outcome.rendered;
        result.problem = outcome.problem;
        result.written = outcome.written;
        // A Cancel also stands over a rendering that wrote nothing or failed.
        if (outcome.cancelled || !rendering.mayWrite()) {
            // The mayWrite() call above also claims the phase for a rendering that never wrote, so
            // a Cancel from then on comes too late.
            result.cancelled = true;
            result.image = QImage();
            result.written.reset();
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, result = std::move(result)]() mutable {
                if (self)
                    self->done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void ExportController::done(Result result)
{
    m_phase.reset();
    m_stage.reset();
    // Set before finished() goes out, so that a slot there can start the next rendering.
    setState(State::Idle);
    Q_EMIT finished(result);
}
