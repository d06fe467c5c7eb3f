/*
 * Keeps the editor's menu commands in one static table and derives the actions, their texts, the
 * menus and the key lookup from it. The constructor makes the actions, setTexts() fills in titles
 * and shown keys and can run again for another language, and buildMenu() puts the same actions
 * into a menu. A command leaves by one of two ways: a triggered action emits triggered() with it,
 * while commandForKey() returns it to the caller and emits nothing.
 */
#include "screen/ScreenActions.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace {
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

QKeyCombination keys(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeyCombination(modifiers, key);
}
} // namespace

// Each row holds the command, the action's object name, the text key, the menu, the separator
// group, whether it is checkable, and its keys. Row order is menu order and also the order in
// which keys are tried. The array has CommandCount places, so a new command needs a row as well:
// with too few rows the code still compiles, but the loops meet a blank entry.
const std::array<ScreenActions::Entry, ScreenActions::CommandCount> &ScreenActions::entries()
{
    using M = Menu;
    // Shift+[ and Shift+] arrive as braces on most layouts; Ctrl++ as Ctrl+= or Ctrl+Shift++.
    static const std::array<Entry, CommandCount> table{{
        {Undo, "actionUndo", "UNDO", M::Edit, 0, false, {keys(kCtrl, Qt::Key_Z)}},
        {Redo,
         "actionRedo",
         "REDO",
         M::Edit,
         0,
         false,
         {keys(kCtrlShift, Qt::Key_Z), keys(kCtrl, Qt::Key_Y)}},
        {ClearMask,
         "actionClearMask",
         "CLEAR_MASK",
         M::Edit,
         1,
         false,
         {keys(kCtrl, Qt::Key_Delete), keys(kCtrl, Qt::Key_Backspace)}},
        {InvertMask,
         "actionInvertMask",
         "INVERT_MASK",
         M::Edit,
         1,
         false,
         {keys(kCtrl, Qt::Key_I)}},
        {LoadMask,
         "actionLoadMask",
         "LOAD_MASK",
         M::Edit,
         2,
         false,
         {keys(kCtrl | Qt::AltModifier, Qt::Key_O)}},
        {SaveMask,
         "actionSaveMask",
         "SAVE_MASK",
         M::Edit,
         2,
         false,
         {keys(kCtrl | Qt::AltModifier, Qt::Key_S)}},
        {ReusePreviousMask,
         "actionReusePreviousMask",
         "REUSE_PREVIOUS_MASK",
         M::Edit,
         2,
         false,
         {keys(kCtrl | Qt::AltModifier, Qt::Key_R)}},
        {ZoomFit, "actionZoomFit", "ZOOM_FIT", M::View, 0, false, {keys(kCtrl, Qt::Key_0)}},
        {Zoom100, "actionZoom100", "ZOOM_100", M::View, 0, false, {keys(kCtrl, Qt::Key_1)}},
        {Zoom200, "actionZoom200", "ZOOM_200", M::View, 0, false, {keys(kCtrl, Qt::Key_2)}},
        {ZoomIn,
         "actionZoomIn",
         "ZOOM_IN",
         M::View,
         0,
         false,
         {keys(kCtrl, Qt::Key_Plus), keys(kCtrl, Qt::Key_Equal), keys(kCtrlShift, Qt::Key_Plus)}},
        {ZoomOut,
         "actionZoomOut",
         "ZOOM_OUT",
         M::View,
         0,
         false,
         {keys(kCtrl, Qt::Key_Minus), keys(kCtrlShift, Qt::Key_Underscore)}},
        {ToggleOverlay,
         "actionShowOverlay",
         "SHOW_OVERLAY",
         M::View,
         1,
         true,
         {keys(kNone, Qt::Key_O)}},
        {OverlayStronger,
         "actionOverlayStronger",
         "OVERLAY_STRONGER",
         M::View,
         1,
         false,
         {keys(Qt::AltModifier, Qt::Key_Up)}},
        {OverlayWeaker,
         "actionOverlayWeaker",
         "OVERLAY_WEAKER",
         M::View,
         1,
         false,
         {keys(Qt::AltModifier, Qt::Key_Down)}},
        {ToggleOutline,
         "actionShowOutline",
         "SHOW_OUTLINE",
         M::View,
         1,
         true,
         {keys(kShift, Qt::Key_O)}},
        {Compare, "actionCompare", "COMPARE", M::View, 1, true, {keys(kNone, Qt::Key_C)}},
        {ToolPaint, "actionToolPaint", "TOOL_PAINT", M::Brush, 0, false, {keys(kNone, Qt::Key_B)}},
        {ToolErase, "actionToolErase", "TOOL_ERASE", M::Brush, 0, false, {keys(kNone, Qt::Key_E)}},
        {ToolSwap, "actionToolSwap", "TOOL_SWAP", M::Brush, 0, false, {keys(kNone, Qt::Key_X)}},
        {BrushLarger,
         "actionBrushLarger",
         "BRUSH_LARGER",
         M::Brush,
         1,
         false,
         {keys(kNone, Qt::Key_BracketRight)}},
        {BrushSmaller,
         "actionBrushSmaller",
         "BRUSH_SMALLER",
         M::Brush,
         1,
         false,
         {keys(kNone, Qt::Key_BracketLeft)}},
        {BrushHarder,
         "actionBrushHarder",
         "BRUSH_HARDER",
         M::Brush,
         1,
         false,
         {keys(kShift, Qt::Key_BracketRight), keys(kShift, Qt::Key_BraceRight),
          keys(kNone, Qt::Key_BraceRight)}},
        {BrushSofter,
         "actionBrushSofter",
         "BRUSH_SOFTER",
         M::Brush,
         1,
         false,
         {keys(kShift, Qt::Key_BracketLeft), keys(kShift, Qt::Key_BraceLeft),
          keys(kNone, Qt::Key_BraceLeft)}},
        {FindFaces, "actionFindFaces", "FIND_FACES", M::Brush, 2, false, {keys(kNone, Qt::Key_F)}},
        {FindFacesOnOpen, "actionFindFacesOnOpen", "FIND_FACES_ON_OPEN", M::Brush, 2, true, {}},
    }};
    return table;
}

const char *ScreenActions::menuTitleKey(Menu menu)
{
    // Without a default case a compiler can warn when a new menu has no title here; the return
    // after the switch serves values outside the enum.
    switch (menu) {
    case Menu::Edit:
        return "EDIT";
    case Menu::View:
        return "VIEW";
    case Menu::Brush:
        return "BRUSH";
    }
    return "EDIT";
}

ScreenActions::ScreenActions(QObject *parent) : QObject(parent)
{
    for (const Entry &entry : entries()) {
        // Catches, in debug builds, two rows for the same command: the second action would replace
        // the first in m_actions while both stayed alive and connected.
        Q_ASSERT(m_actions[std::size_t(entry.command)] == nullptr);
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setCheckable(entry.checkable);
        const Command command = entry.command;
        // A checkable action has already flipped its check mark when this signal arrives. A
        // command found through commandForKey() has not, as the lookup leaves the action
        // untouched.
        connect(action, &QAction::triggered, this, [this, command] { Q_EMIT triggered(command); });
        m_actions[std::size_t(command)] = action;
    }
}

bool ScreenActions::keyMatches(QKeyCombination pressed, QKeyCombination wanted)
{
    // The keypad's keys count as the main ones; letters compare without their case.
    const Qt::KeyboardModifiers relevant =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The mask drops flags such as the keypad's: Ctrl with the keypad's 0 is reduced to Ctrl and
    // matches ZoomFit. The remaining modifiers must be equal, not merely included, so Ctrl+Shift+Z
    // is Redo and not Undo, and O and Shift+O stay separate commands.
    return pressed.key() == wanted.key() &&
           (pressed.keyboardModifiers() & relevant) == (wanted.keyboardModifiers() & relevant);
}

// Finds the first row with a matching key. Nothing is returned both for an unknown key and for a
// disabled command, so the caller cannot tell the two apart. A row without keys, such as
// FindFacesOnOpen, is reached through its menu alone.
std::optional<ScreenActions::Command> ScreenActions::commandForKey(const QKeyEvent *event) const
{
    const QKeyCombination pressed = event->keyCombination();
    for (const Entry &entry : entries()) {
        for (const QKeyCombination &wanted : entry.keys) {
            if (keyMatches(pressed, wanted)) {
                // The search ends at a disabled command instead of going on to later rows, so a
                // key does not change its meaning with the state of the actions.
                if (!action(entry.command)->isEnabled())
                    return std::nullopt;
                return entry.command;
            }
        }
    }
    return std::nullopt;
}

void ScreenActions::setTexts(const std::function<QString(const char *key)> &text)
{
    for (const Entry &entry : entries()) {
        QAction *a = action(entry.command);
        const QString title = text(entry.textKey);
        // The menu shows the keys beside the title and assistive tools read them apart from the
        // name. Only a menu shows these actions, and a menu never holds the focus a widget
        // shortcut waits for: the keys stay the screen's key handler's.
        a->setText(title);
        // The whole list is replaced, so calling this again for a new language does not pile up
        // keys.
        QList<QKeySequence> keys;
        for (const QKeyCombination &k : entry.keys)
            keys << QKeySequence(k);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setToolTip(title);
    }
}

// The parent owns the menu, but the actions still belong to this object: deleting a menu leaves
// them alive, and menus that show the same action share its text, enabled state and check mark.
QMenu *ScreenActions::buildMenu(Menu menu, QWidget *parent) const
{
    auto *built = new QMenu(parent);
    // -1 means that no entry has been added yet, so a menu does not begin with a separator.
    int group = -1;
    for (const Entry &entry : entries()) {
        if (entry.menu != menu)
            continue;
        // A separator goes in wherever the group number changes, so rows of one group have to
        // stand together in the table. Edit has the groups 0, 0, 1, 1, 2, 2, 2 and gets two
        // separators.
        if (group >= 0 && entry.group != group)
            built->addSeparator();
        group = entry.group;
        built->addAction(action(entry.command));
    }
    return built;
}
