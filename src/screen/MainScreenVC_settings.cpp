// The settings panel's handlers: what a moved slider, a typed value, a reset or a tool button
// does. The panel itself (its rows, texts, resets and capture) is SettingsPanel.
#include "controls/FlatSlider.h"
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

using SliderTable::Action;
using SliderTable::Group;
using SliderTable::Slider;
using SliderTable::TypedValue;

void MainScreenVC::sliderMoved(Slider id)
{
    QObject *sender = m_panel->slider(id);
    switch (SliderTable::row(id).action) {
    case Action::BrushDiameter:
        return hadleSliderBrushDiameter(sender);
    case Action::BrushHardness:
        return hadleSliderBrushHardness(sender);
    case Action::BlurAmount:
        return sliderBlurAmountValueChange(sender);
    case Action::BlurRegion:
        return handleSliderBlurRegion(sender);
    case Action::InFocusRegion:
        return handleSliderInFocusRegion(sender);
    case Action::BrushSizeAuto:
        return handleSliderBrushSizeAutoMode(sender);
    }
}

QColor MainScreenVC::vignetteColor() const
{
    return m_panel->vignetteColor();
}

void MainScreenVC::setVignetteColor(const QColor &color)
{
    m_panel->setVignetteColor(color);
}

// --- handlers ---

void MainScreenVC::hadleSliderBrushDiameter(QObject *)
{
    if (!m_state->hasTool())
        return;
    const float diameter = m_panel->value(Slider::BrushDiameter);
    m_paintControl->setLineWidth(diameter);
    m_panel->textField(Slider::BrushDiameter)->setText(QString::number(int(diameter)));
}

float MainScreenVC::hardnessFromSlider() const
{
    // Halves away from zero, in single precision.
    return std::round(m_panel->value(Slider::BrushHardness)) / 100.0f;
}

void MainScreenVC::hadleSliderBrushHardness(QObject *)
{
    if (!m_state->hasTool())
        return;
    const float h = hardnessFromSlider();
    m_paintControl->setHardness(h);
    m_paintView->setHardness(h);
    // The stamp size follows the hardness.
    m_paintControl->setLineWidth(m_panel->value(Slider::BrushDiameter));
    m_panel->textField(Slider::BrushHardness)
        ->setText(QString::number(int(m_panel->value(Slider::BrushHardness))));
    m_view->unsetCursor();
}

void MainScreenVC::sliderBlurAmountValueChange(QObject *)
{
    // The field beside the slider follows it, as every other slider's does.
    m_panel->showValue(Slider::BlurAmount);
    btnProcessTapped(nullptr);
}

void MainScreenVC::handleSliderBlurRegion(QObject *)
{
    setAllTextsForSliders();
    applyCustomEnhanceFilterOnPreviewImage();
}

void MainScreenVC::handleSliderInFocusRegion(QObject *sender)
{
    handleSliderBlurRegion(sender);
}

void MainScreenVC::vignetteColorChanged(QObject *)
{
    btnProcessTapped(nullptr);
}

void MainScreenVC::handleSliderBrushSizeAutoMode(QObject *)
{
    setAllTextsForSliders();
    const float size = m_panel->value(Slider::BrushSizeAuto);
    m_paintControl->setLineWidth(std::round(size));
    m_panel->textField(Slider::BrushDiameter)->setText(QString::number(int(size)));
    m_view->unsetCursor();
}

void MainScreenVC::segmentPaintEraseTapped(QObject *sender)
{
    const bool paint = sender == m_ui.btnPaint.data();
    m_panel->showToolSelected(paint);
    m_paintControl->setEraser(!paint);
    m_state->setTool(paint ? ToolPaint : ToolErase);
}

void MainScreenVC::setAllTextsForSliders()
{
    m_panel->showAllValues();
}

// --- resets ---

void MainScreenVC::btnResetSliderSettingsTapped(QObject *sender)
{
    auto *button = qobject_cast<HoverButton *>(sender);
    switch (button ? button->tag() : -1) {
    case int(Group::Brush):
        resetMaskingSliders();
        break;
    case int(Group::Background):
        resetBlurSliders();
        break;
    case int(Group::InFocus):
        resetInFocusSliders();
        break;
    default:
        break;
    }
    handleSliderBlurRegion(nullptr);
}

void MainScreenVC::btnResetAllSettingsTapped(QObject *)
{
    resetAllSlidersAndTextfields();
    handleSliderBlurRegion(nullptr);
}

void MainScreenVC::resetMaskingSliders()
{
    m_panel->resetGroup(Group::Brush);
    // The brush takes the values its fields now show.
    if (m_state->hasTool())
        applyBrushFromSliders();
}

void MainScreenVC::resetBlurSliders()
{
    m_panel->resetGroup(Group::Background);
}

void MainScreenVC::resetInFocusSliders()
{
    m_panel->resetGroup(Group::InFocus);
}

void MainScreenVC::resetAllSlidersAndTextfields()
{
    // Values typed before are older than the reset.
    m_panel->cancelPendingTypedValues();
    resetMaskingSliders();
    resetInFocusSliders();
    resetBlurSliders();
    setAllTextsForSliders();
}

// --- typed values ---

void MainScreenVC::controlTextDidChange(QLineEdit *field)
{
    m_panel->scheduleTypedValue(field);
}

void MainScreenVC::changeSliderValuesAfterTextEdit(QLineEdit *field)
{
    const std::optional<Slider> id = m_panel->sliderOfField(field);
    if (id) {
        m_panel->applyTypedValue(*id);
        if (SliderTable::row(*id).typed == TypedValue::MovesSliderNoPreview) {
            // A typed brush value acts on the brush as the slider does.
            if (m_state->hasTool())
                applyBrushFromSliders();
            return;
        }
    }
    applyCustomEnhanceFilterOnPreviewImage();
}

// --- keys ---

bool MainScreenVC::keyDown(QKeyEvent *event)
{
    qInfo("Caught key event = %lu", static_cast<unsigned long>(event->modifiers().toInt()));
    // The screen's commands take their keys; every other key goes on as it came.
    return m_comforts && m_comforts->keyPressed(event);
}
