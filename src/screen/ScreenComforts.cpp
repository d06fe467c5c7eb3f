/*
 * Carries out the editing screen's commands on the mask, the brush and the view, and enables or
 * disables their menu actions to match. A key press or a menu choice triggers an action, whose
 * signal reaches run(); the held compare key is dealt with in keyPressed() instead. Mask
 * operations go through applyOperation(), undo and redo through repaintAfterHistoryChange(), and
 * both end in maskChanged(), whose historyChanged() signal refreshes the actions. They share the
 * canvas's step list: the history is recorded from it and changes it in place, so the canvas must
 * be repainted after an undo or redo.
 */
#include "screen/ScreenComforts.h"

#include "controls/FlatSlider.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/ExportProgressView.h"
#include "screen/FaceFinder.h"
#include "screen/PreviewController.h"
#include "screen/RememberedSettings.h"
#include "screen/ScreenState.h"
#include "screen/SettingsPanel.h"
#include "screen/ZoomController.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <cmath>
#include <utility>

using Command = ScreenActions::Command;
using SliderTable::Slider;

StepHistory &ScreenComforts::history() const
{
    return m_s.document->history();
}

ScreenComforts::ScreenComforts(Screen screen, QObject *parent)
    : QObject(parent), m_s(std::move(screen)), m_actions(new ScreenActions(this)),
      m_zoom(new ZoomController(m_s.zoom, this))
{
    // buildFaceFinder() hands m_overlayBar on as the widget its count goes before, so the overlay
    // controls are built first.
    buildOverlayControls();
    buildFaceFinder();
    connect(m_actions, &ScreenActions::triggered, this, &ScreenComforts::run);
    connect(m_s.state, &ScreenState::modeChanged, this, &ScreenComforts::updateActionStates);
    connect(this, &ScreenComforts::historyChanged, this, &ScreenComforts::updateActionStates);
    connect(m_s.exporter, &ExportController::finished, this, &ScreenComforts::exportFinished);
    // What the user sets in the panel is remembered (the resets of an intake are not).
    SettingsPanel *panel = m_s.panel;
    connect(panel, &SettingsPanel::sliderMoved, this, &ScreenComforts::rememberPanel);
    connect(panel, &SettingsPanel::typedValueDue, this, &ScreenComforts::rememberPanel);
    connect(panel, &SettingsPanel::groupResetTapped, this, &ScreenComforts::rememberPanel);
    connect(panel, &SettingsPanel::resetTapped, this, &ScreenComforts::rememberPanel);
    connect(panel, &SettingsPanel::vignetteColorChosen, this, &ScreenComforts::rememberPanel);
    connect(panel, &SettingsPanel::haloFreeToggled, this, &ScreenComforts::rememberPanel);
    // Each move or resize restarts the timer, so dragging the window leads to one write, 300 ms
    // after the last event.
    m_rememberWindow.setSingleShot(true);
    m_rememberWindow.setInterval(300);
    connect(&m_rememberWindow, &QTimer::timeout, this, &ScreenComforts::rememberWindow);
    // Both calls use m_faces, so they must stay after buildFaceFinder().
    setLocalizedStrings();
    updateActionStates();
}

ScreenComforts::~ScreenComforts() = default;

void ScreenComforts::savePanelAnswered(bool accepted)
{
    // The export the sheet asked for will not happen.
    if (!accepted)
        m_afterExport.clear();
}

QList<QMenu *> ScreenComforts::buildMenus(QWidget *parent)
{
    QList<QMenu *> menus;
    using Menu = ScreenActions::Menu;
    const std::pair<Menu, const char *> order[] = {
        {Menu::Edit, "menuEdit"}, {Menu::View, "menuView"}, {Menu::Brush, "menuBrush"}};
    for (const auto &[menu, name] : order) {
        QMenu *built = m_actions->buildMenu(menu, parent);
        built->setObjectName(QString::fromLatin1(name));
        built->setTitle(m_s.text(ScreenActions::menuTitleKey(menu)));
        menus << built;
    }
    return menus;
}

void ScreenComforts::setLocalizedStrings()
{
    m_actions->setTexts([this](const char *key) { return m_s.text(key); });
    setOverlayTexts();
    m_zoom->setLocalizedStrings();
    m_faces->setLocalizedStrings();
}

bool ScreenComforts::eventFilter(QObject *watched, QEvent *event)
{
    // The window's place and size are written a moment after they stop changing.
    if (watched == m_s.window() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        m_rememberWindow.start();
    // The compare key's release may go to another window.
    if (watched == m_s.window() && event->type() == QEvent::WindowDeactivate)
        setComparing(false);
    // The base filter returns false, so the window still gets the event; this class only listens
    // in.
    return QObject::eventFilter(watched, event);
}

// --- commands ---

bool ScreenComforts::keyPressed(QKeyEvent *event)
{
    const std::optional<Command> command = m_actions->commandForKey(event);
    // A disabled command's key ends here too, and the screen may still use that key for something
    // else.
    if (!command)
        return false;
    // Held, not switched: the release ends it.
    if (*command == Command::Compare) {
        // A held key keeps sending presses. They are consumed, but must not start the compare
        // again after a change of window has ended it.
        if (!event->isAutoRepeat())
            setComparing(true);
        return true;
    }
    // For a checkable action trigger() flips the check mark before it signals, so run() reads
    // isChecked() as the state wanted now.
    m_actions->action(*command)->trigger();
    return true;
}

void ScreenComforts::run(Command command)
{
    switch (command) {
    case Command::Undo:
        return undo();
    case Command::Redo:
        return redo();
    case Command::ClearMask:
        return clearMask();
    case Command::InvertMask:
        return invertMask();
    case Command::SaveMask:
        return saveMask();
    case Command::LoadMask:
        return loadMask();
    case Command::ReusePreviousMask:
        return reusePreviousMask();
    case Command::ToolPaint:
        return m_s.selectTool(m_s.paintButton);
    case Command::ToolErase:
        return m_s.selectTool(m_s.eraserButton);
    case Command::ToolSwap:
        return m_s.selectTool(m_s.state->tool() == ScreenState::ToolPaint ? m_s.eraserButton
                                                                          : m_s.paintButton);
    case Command::BrushLarger:
        return changeBrushDiameter(1);
    case Command::BrushSmaller:
        return changeBrushDiameter(-1);
    case Command::BrushHarder:
        return changeBrushHardness(1);
    case Command::BrushSofter:
        return changeBrushHardness(-1);
    case Command::ToggleOverlay:
        return setOverlayShown(m_actions->action(command)->isChecked());
    case Command::OverlayStronger:
        // No limit is applied here: the default 0.6 becomes 0.7, and setOverlayOpacity() clamps
        // what goes past the ends.
        return setOverlayOpacity(m_overlayOpacity + 0.1f);
    case Command::OverlayWeaker:
        return setOverlayOpacity(m_overlayOpacity - 0.1f);
    case Command::ToggleOutline:
        return setOutlineShown(m_actions->action(command)->isChecked());
    case Command::Compare:
        return setComparing(m_actions->action(command)->isChecked());
    case Command::ZoomFit:
        return m_zoom->fit();
    case Command::Zoom100:
        return m_zoom->zoomTo(1.0);
    case Command::Zoom200:
        return m_zoom->zoomTo(2.0);
    case Command::ZoomIn:
        return m_zoom->zoomIn();
    case Command::ZoomOut:
        return m_zoom->zoomOut();
    case Command::FindFaces:
        return m_faces->find();
    case Command::FindFacesOnOpen:
        return FaceFinder::setSearchesEveryNewPhoto(m_actions->action(command)->isChecked());
    // Because of this default a new command without a case does nothing, and the compiler does not
    // warn about it.
    default:
        return;
    }
}

// Disabling an action also turns off its key, since commandForKey() skips disabled ones. Whatever
// a condition below depends on must therefore lead to a call of this, as mode changes, history
// changes and the end of a face search do.
void ScreenComforts::updateActionStates()
{
    const bool editable = canEditMask();
    m_actions->action(Command::Undo)->setEnabled(canUndo());
    m_actions->action(Command::Redo)->setEnabled(canRedo());
    for (Command c : {Command::ClearMask, Command::InvertMask, Command::SaveMask, Command::LoadMask,
                      Command::ToolSwap, Command::BrushLarger, Command::BrushSmaller,
                      Command::BrushHarder, Command::BrushSofter})
        m_actions->action(c)->setEnabled(editable);
    m_actions->action(Command::ReusePreviousMask)
        ->setEnabled(editable && m_s.document->hasPreviousMask());
    m_actions->action(Command::FindFaces)->setEnabled(editable && !m_faces->isSearching());
    // A tool can be chosen whenever a photo is shown, as the panel's buttons can.
    const bool photo = m_s.state->hasPhoto() && !m_s.state->isBusy();
    m_actions->action(Command::ToolPaint)->setEnabled(photo);
    m_actions->action(Command::ToolErase)->setEnabled(photo);
    // The view may change whenever a photo is shown, also while an export renders.
    for (Command c :
         {Command::ZoomFit, Command::Zoom100, Command::Zoom200, Command::ZoomIn, Command::ZoomOut})
        m_actions->action(c)->setEnabled(m_s.state->hasPhoto());
}

// --- mask edits ---

bool ScreenComforts::canEditMask() const
{
    // The edits check this themselves as well as through their actions' enabled state, because
    // they are public and can be called without an action.
    const ScreenState *state = m_s.state;
    return state->hasPhoto() && state->hasTool() && !state->isBusy();
}

bool ScreenComforts::canUndo() const
{
    return canEditMask() && history().canUndo(*m_s.canvas->arrDrawedPoints());
}

bool ScreenComforts::canRedo() const
{
    return canEditMask() && history().canRedo(*m_s.canvas->arrDrawedPoints());
}

bool ScreenComforts::hasUnsavedWork() const
{
    // Neither a chosen tool nor an idle screen is required, unlike in canEditMask(): a changed
    // mask counts as unsaved during an export too.
    if (!m_s.state->hasPhoto())
        return false;
    return !history().isClean(*m_s.canvas->arrDrawedPoints());
}

void ScreenComforts::photoTakenIn(const QString &path)
{
    // The history starts from the list as it is now, so the kept strokes must be on the canvas
    // before this call.
    history().reset(*m_s.canvas->arrDrawedPoints());
    m_faces->photoTakenIn();
    RememberedSettings::addRecentFile(QFileInfo(path).absoluteFilePath());
    RememberedSettings::setValue(RememberedSettings::kLastOpenFolder,
                                 QFileInfo(path).absolutePath());
    // exchange() sets the flag and returns its old value. On the first intake that is false, so
    // restorePanel() runs; on later ones it is true and the panel is left as it is. The brush and
    // the preview need renewing only if a value came back.
    if (!std::exchange(m_panelRestoredAfterIntake, true) && restorePanel()) {
        m_s.applyBrush();
        m_s.requestPreview();
    }
    Q_EMIT historyChanged();
}

void ScreenComforts::strokeRecorded()
{
    // maskChanged() is not called here: the screen has already kept the steps of a stroke, so only
    // the history and its listeners need to know.
    history().record(*m_s.canvas->arrDrawedPoints());
    Q_EMIT historyChanged();
}

void ScreenComforts::undo()
{
    // The history changes the step list but not the canvas's pixels, so a successful undo must be
    // followed by a repaint. If nothing was undone, the costly replay is skipped.
    if (!canUndo() || !history().undo(*m_s.canvas->arrDrawedPoints()))
        return;
    repaintAfterHistoryChange();
}

void ScreenComforts::redo()
{
    if (!canRedo() || history().redo(*m_s.canvas->arrDrawedPoints()).isEmpty())
        return;
    repaintAfterHistoryChange();
}

void ScreenComforts::clearMask()
{
    if (!canEditMask())
        return;
    // Nothing painted (or cleared last): no edit.
    const AKPaintStepList &steps = *m_s.canvas->arrDrawedPoints();
    if (steps.isEmpty() || steps.last()->kind() == AKPaintStep::Kind::Clear)
        return;
    // Clearing adds a step instead of emptying the list, so the earlier strokes remain and undo
    // can bring them back.
    applyOperation(AKPaintStep::clearStep());
}

void ScreenComforts::invertMask()
{
    if (!canEditMask())
        return;
    applyOperation(AKPaintStep::invertStep(m_s.brush->color()));
}

void ScreenComforts::reusePreviousMask()
{
    if (!canEditMask() || !m_s.document->hasPreviousMask())
        return;
    // Stretched to this photo as a loaded mask file is.
    applyOperation(AKPaintStep::pictureStep(m_s.document->previousMask(), m_s.brush->color()));
}

void ScreenComforts::applyOperation(std::shared_ptr<AKPaintStep> step)
{
    AKPaintView *canvas = m_s.canvas;
    canvas->appendStep(std::move(step));
    // Recorded after the append, so that the history sees the list with the new step in it.
    history().record(*canvas->arrDrawedPoints());
    maskChanged();
}

void ScreenComforts::repaintAfterHistoryChange()
{
    AKPaintView *canvas = m_s.canvas;
    canvas->restoreDrawedPoints(canvas->arrDrawedPoints());
    // A replay leaves the canvas with the last step's brush; new strokes take the panel's.
    m_s.applyBrush();
    maskChanged();
}

void ScreenComforts::maskChanged()
{
    // Kept as a finished stroke keeps them, then previewed.
    m_s.document->keepSteps(m_s.canvas->arrDrawedPoints());
    m_s.requestPreview();
    // Emitted last, so that listeners find the steps already kept in the document.
    Q_EMIT historyChanged();
}

// --- brush ---

void ScreenComforts::changeBrushDiameter(int direction)
{
    if (!canEditMask())
        return;
    FlatSlider *slider = m_s.panel->slider(Slider::BrushDiameter);
    const float value = slider->value();
    // A tenth of the size per press, at least one point.
    const float step = std::max(1.0f, std::round(value * 0.1f));
    // At 34.4 the step is round(3.44) = 3 and the result 34 + 3 = 37; at 4 the tenth rounds to 0,
    // so the minimum of 1 gives 5. Larger and smaller are not exact opposites: 50 goes up to 55,
    // but 55 goes down by 6 to 49.
    slider->setValue(std::round(value) + float(direction) * step);
    m_s.brushDiameterChanged();
    rememberPanel();
}

void ScreenComforts::changeBrushHardness(int direction)
{
    if (!canEditMask())
        return;
    FlatSlider *slider = m_s.panel->slider(Slider::BrushHardness);
    // Rounded to a whole number first, not to a multiple of ten: 43.6 goes up to 54.
    slider->setValue(std::round(slider->value()) + float(direction) * 10.0f);
    m_s.brushHardnessChanged();
    rememberPanel();
}
