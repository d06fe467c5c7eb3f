#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>

class AKPaintControl;
class AKPaintView;
class EditorDocument;
class PreviewDriver;
class ScreenState;
class SettingsPanel;
class QWidget;

// The paint canvas laid over the fitted photo: showing, hiding, keeping and repainting strokes,
// the brush the panel sets, and the pointer moving on and off the photo. Strokes are kept
// relative to the photo (places and sizes follow the canvas's width), so a new layout changes
// how the mask is drawn on screen, never what it covers of the photo.
class CanvasController : public QObject
{
    Q_OBJECT
public:
    struct Screen
    {
        // The canvas is made in it, above the tracking view.
        QWidget *container = nullptr;
        // Tells the pointer's moves off the photo.
        QWidget *tracking = nullptr;
        EditorDocument *document = nullptr;
        const ScreenState *state = nullptr;
        const SettingsPanel *panel = nullptr;
        // The brush hardness the panel shows (0..1).
        std::function<float()> hardness;
    };
    CanvasController(Screen screen, QObject *parent = nullptr);
    ~CanvasController() override;

    AKPaintView *canvas() const { return m_canvas; }
    AKPaintControl *brush() const { return m_brush.get(); }
    // Strokes ask `preview` for their compositions from now on.
    void drive(PreviewDriver *preview);

    void setUp();
    void place(const QRectF &frame);
    void showCleared();
    void hideCleared();
    void keepSteps();
    // The brush as the panel sets it; the eraser unless the paint tool is chosen.
    void applyBrush();
    // The kept steps drawn again, then previewed.
    void repaintKept();

    // A stroke ended: kept, told, previewed.
    void strokeEnded();
    // While a stroke is dragged with the overlay off, the preview follows it: one request a
    // turn of the main loop.
    void strokeMoved();
    void pointerLeft();
    void pointerEntered();

Q_SIGNALS:
    // A finished stroke's steps were kept in the document (before its preview is asked for).
    void strokeKept();

private:
    Screen m_s;
    QPointer<AKPaintView> m_canvas;
    std::unique_ptr<AKPaintControl> m_brush;
    PreviewDriver *m_preview = nullptr;
    bool m_dragPreviewPending = false;
};
