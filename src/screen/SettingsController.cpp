/*
 * Turns the settings panel's signals into work on the document, the brush and the preview. The
 * constructor wires them: a changed value is recorded in the document, and a handler picked by the
 * slider's row acts on it. Brush values go to the brush and the canvas, while effect values end in
 * a preview, deferred or at once. Typed values and resets change the panel's widgets first and
 * then act in the same ways. The handlers use the panel, document, state, brush and canvas
 * pointers without a null check, so they must be set and outlive this object.
 */
#include "screen/SettingsController.h"

#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/RedactionStylePicker.h"
#include "screen/ScreenState.h"
#include "screen/SettingsPanel.h"

#include <QDateTime>
#include <QLineEdit>
#include <cmath>

using SliderTable::Action;
using SliderTable::Group;
using SliderTable::Slider;
using SliderTable::TypedValue;

// m_s is declared ahead of m_root, so the screen has been moved in before its root is read from
// it.
SettingsController::SettingsController(Screen screen, QObject *parent)
    : QObject(parent), m_s(std::move(screen)), m_root(m_s.root)
{
    SettingsPanel *panel = m_s.panel;
    // Recorded once up front, so the document holds the panel's starting values before anything
    // changes.
    capture();
    connect(panel, &SettingsPanel::valuesChanged, this, &SettingsController::capture);
    connect(panel, &SettingsPanel::sliderMoved, this, &SettingsController::sliderMoved);
    connect(panel, &SettingsPanel::textEdited, panel, &SettingsPanel::scheduleTypedValue);
    connect(panel, &SettingsPanel::typedValueDue, this, &SettingsController::typedValueDue);
    connect(panel, &SettingsPanel::groupResetTapped, this, &SettingsController::groupResetTapped);
    connect(panel, &SettingsPanel::toolTapped, this,
            [this](IMGButton *button) { selectTool(button); });
    connect(panel, &SettingsPanel::vignetteColorChosen, this, [this] { m_s.requestPreview(); });
    // The halo-free box acts as a background slider does: texts, then a preview at once.
    connect(panel, &SettingsPanel::haloFreeToggled, this, &SettingsController::regionChanged);
    // The panel connected this same signal to valuesChanged while it was built, and Qt calls slots
    // in connection order, so the record holds the new style before the preview runs.
    connect(panel->stylePicker(), &RedactionStylePicker::styleChosen, this,
            &SettingsController::regionChanged);
    connect(panel, &SettingsPanel::applyTapped, this, [this] { m_s.requestPreview(); });
    connect(panel, &SettingsPanel::resetTapped, this, &SettingsController::resetAllTapped);
}

// Hands the document a freshly made record at each call instead of editing the last one.
void SettingsController::capture()
{
    // The record is made when a value changes, so the preview, the export and the magnified
    // view all read the values the panel shows without asking its widgets again.
    m_s.document->setSettings(m_s.panel->capture(QString(), QDateTime::currentDateTime()));
}

float SettingsController::brushHardness() const
{
    return std::round(m_s.panel->value(Slider::BrushHardness)) / 100.0f;
}

void SettingsController::sliderMoved(Slider id)
{
    // The row's action picks the handler, so a new slider needs only a table entry unless it
    // brings a new action.
    switch (SliderTable::row(id).action) {
    case Action::BrushDiameter:
        return brushDiameterChanged();
    case Action::BrushHardness:
        return brushHardnessChanged();
    case Action::BlurAmount:
        return blurAmountChanged();
    case Action::BlurRegion:
    case Action::InFocusRegion:
        return regionChanged();
    case Action::BrushSizeAuto:
        return brushSizeAutoChanged();
    }
}

void SettingsController::brushDiameterChanged()
{
    // With no tool chosen the brush stays as it is, and so does the text field.
    if (!m_s.state->hasTool())
        return;
    const float diameter = m_s.panel->value(Slider::BrushDiameter);
    m_s.brush->setLineWidth(diameter);
    m_s.panel->textField(Slider::BrushDiameter)->setText(QString::number(int(diameter)));
}

void SettingsController::brushHardnessChanged()
{
    if (!m_s.state->hasTool())
        return;
    const float h = brushHardness();
    m_s.brush->setHardness(h);
    // The same hardness goes to the brush and to the canvas, which each keep their own setting;
    // change both together.
    m_s.canvas->setHardness(h);
    // The stamp size follows the hardness.
    m_s.brush->setLineWidth(m_s.panel->value(Slider::BrushDiameter));
    m_s.panel->textField(Slider::BrushHardness)
        ->setText(QString::number(int(m_s.panel->value(Slider::BrushHardness))));
    // m_root is a guarded pointer, so it reads as null once the view is destroyed.
    if (m_root)
        m_root->unsetCursor();
}

void SettingsController::blurAmountChanged()
{
    // The field beside the slider follows it, as every other slider's does.
    m_s.panel->showValue(Slider::BlurAmount);
    // Deferred, unlike the region sliders, which preview within the same call.
    m_s.requestPreview();
}

void SettingsController::regionChanged()
{
    m_s.panel->showAllValues();
    m_s.previewNow();
}

void SettingsController::brushSizeAutoChanged()
{
    // This must come before the diameter field is written below: it fills that field from the
    // diameter slider, which would replace the automatic size.
    m_s.panel->showAllValues();
    const float size = m_s.panel->value(Slider::BrushSizeAuto);
    m_s.brush->setLineWidth(std::round(size));
    m_s.panel->textField(Slider::BrushDiameter)->setText(QString::number(int(size)));
    if (m_root)
        m_root->unsetCursor();
}

void SettingsController::selectTool(QAbstractButton *tool)
{
    // A button other than the paint button counts as the eraser.
    const bool paint = tool == m_s.panel->paintButton();
    m_s.panel->showToolSelected(paint);
    m_s.brush->setEraser(!paint);
    m_s.state->setTool(paint ? ScreenState::ToolPaint : ScreenState::ToolErase);
}

// --- resets ---

void SettingsController::groupResetTapped(HoverButton *button)
{
    // A null button gives -1 rather than a read through the pointer. When the tag matches no group
    // nothing is reset, but the texts and the preview are still refreshed.
    const int tag = button ? button->tag() : -1;
    for (const Group group : {Group::Brush, Group::Background, Group::InFocus}) {
        if (tag == int(group))
            resetGroup(group);
    }
    regionChanged();
}

void SettingsController::resetAllTapped()
{
    // resetAll asks for no preview itself, so a direct caller has to see to that.
    resetAll();
    regionChanged();
}

void SettingsController::resetAll()
{
    // Values typed before are older than the reset.
    m_s.panel->cancelPendingTypedValues();
    resetGroup(Group::Brush);
    resetGroup(Group::InFocus);
    resetGroup(Group::Background);
    // The group resets show only the rows they change; this also replaces text left in the other
    // rows' fields, whose waiting values were just dropped.
    m_s.panel->showAllValues();
}

void SettingsController::resetGroup(Group group)
{
    // The sliders must move before applyBrush, which sets the brush from the panel.
    m_s.panel->resetGroup(group);
    // The brush takes the values its fields now show.
    if (group == Group::Brush && m_s.state->hasTool())
        m_s.applyBrush();
}

// --- typed values ---

void SettingsController::typedValueDue(QLineEdit *field)
{
    const std::optional<Slider> id = m_s.panel->sliderOfField(field);
    if (id) {
        // Leaves a PreviewOnly row untouched; such a row simply goes on to the preview below.
        m_s.panel->applyTypedValue(*id);
        if (SliderTable::row(*id).typed == TypedValue::MovesSliderNoPreview) {
            // A typed brush value acts on the brush as the slider does.
            if (m_s.state->hasTool())
                m_s.applyBrush();
            // Ends here with or without a tool, as a brush value changes nothing in the preview.
            return;
        }
    }
    // Reached by effect rows, and by a field that belongs to no row.
    m_s.previewNow();
}
