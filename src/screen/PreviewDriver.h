#pragma once

#include <QObject>
#include <memory>

class AKPaintView;
class EditorDocument;
class PreviewController;
class ScreenState;

// Asks the preview for a new composition when the document's steps or photo change, and for
// the stroke-time compositions the canvas needs at once. It reads the canvas's steps for the
// mask and the document's record for the settings.
class PreviewDriver : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        EditorDocument *document = nullptr;
        PreviewController *preview = nullptr;
        // The canvas the mask is drawn from.
        const AKPaintView *canvas = nullptr;
        const ScreenState *state = nullptr;
    };
    PreviewDriver(Sources sources, QObject *parent = nullptr);

    // A composition a turn of the main loop later, so that changes made meanwhile are in it.
    void requestSoon();
    void requestNow();
    // A stroke's composition, asked for at once (not a turn of the main loop later) and
    // blended on this thread when the kept layers serve: the stroke and its blur reach the
    // same frame.
    void requestForStroke();
    // The preview's mask brought to the canvas's steps, at the canvas's size.
    void drawMask();

private:
    // A change of the document's: a composition later, unless another request is asked for or
    // made before it runs (the callers that change the document ask for theirs).
    void documentChanged();
    void later(bool unlessOvertaken);

    Sources m_s;
    quint64 m_scheduled = 0;
};
