#pragma once

#include "controls/HoverButton.h"
#include "effects/SliderTable.h"

#include <QObject>
#include <QPointer>
#include <functional>

class AKPaintControl;
class AKPaintView;
class EditorDocument;
class QAbstractButton;
class QLineEdit;
class QWidget;
class ScreenState;
class SettingsPanel;

// What a change in the settings panel does. Every change of a value is captured into the
// document's one settings record, so the preview, the export and the magnified view read the
// values the panel shows. A brush value acts on the canvas's brush while a tool is chosen; an
// effect value asks for a preview; a group's reset puts its rows back; a typed value acts once
// its delay runs out, as its slider would.
class SettingsController : public QObject
{
    Q_OBJECT
public:
    // What the handlers work on and ask for, handed in by the screen.
    struct Screen
    {
        SettingsPanel *panel = nullptr;
        EditorDocument *document = nullptr;
        ScreenState *state = nullptr;
        AKPaintControl *brush = nullptr;
        AKPaintView *canvas = nullptr;
        // The screen's view: a brush change puts its cursor back to the canvas's own.
        QWidget *root = nullptr;
        // A preview on a later turn of the main loop, and one at once.
        std::function<void()> requestPreview;
        std::function<void()> previewNow;
        // The canvas's brush as the panel sets it (hardness, size, paint or erase).
        std::function<void()> applyBrush;
    };

    SettingsController(Screen screen, QObject *parent);

    // The brush's hardness from its slider: halves away from zero, in single precision.
    float brushHardness() const;

    // --- handlers ---
    void brushDiameterChanged();
    void brushHardnessChanged();
    // The paint or the eraser button of the panel.
    void selectTool(QAbstractButton *tool);
    // A group's reset button (its tag is the group).
    void groupResetTapped(HoverButton *button);
    // The panel's bottom reset: every setting back to its start, then a preview. The mask and
    // the tool stay; clearing the mask is the Edit menu's undoable command.
    void resetAllTapped();
    // Every setting back to its start (a new photo), typed values still waiting dropped.
    void resetAll();

private:
    void capture();
    void sliderMoved(SliderTable::Slider id);
    void blurAmountChanged();
    // A region's value, the halo-free edges or the style: the texts, then a preview at once.
    void regionChanged();
    void brushSizeAutoChanged();
    void resetGroup(SliderTable::Group group);
    void typedValueDue(QLineEdit *field);

    Screen m_s;
    QPointer<QWidget> m_root;
};
