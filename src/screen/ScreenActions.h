#pragma once

#include <QAction>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <array>
#include <functional>
#include <optional>

class QKeyEvent;
class QMenu;
class QWidget;

// The editing screen's commands beyond its panel and buttons (undo, zoom, mask tools, brush
// keys), each a QAction shown in a menu with its keys. The keys are not registered as shortcuts:
// they reach the screen's key handler like every other key (which logs them first) and are
// matched here, so a text field keeps its own meaning of them. Menu items show them as the
// actions' shortcuts, in a context that never triggers.
class ScreenActions : public QObject
{
    Q_OBJECT
public:
    enum Command
    {
        Undo,
        Redo,
        ClearMask,
        InvertMask,
        LoadMask,
        SaveMask,
        ZoomFit,
        Zoom100,
        Zoom200,
        ZoomIn,
        ZoomOut,
        ToggleOverlay,
        ToggleOutline,
        Compare, // held: the unedited photo while the key is down
        OverlayStronger,
        OverlayWeaker,
        ToolPaint,
        ToolErase,
        ToolSwap,
        BrushLarger,
        BrushSmaller,
        BrushHarder,
        BrushSofter,
        FindFaces,
        FindFacesOnOpen,   // checkable: Find Faces on every new photo, remembered
        ReusePreviousMask, // the last photo's mask on this one, as one edit
        CommandCount
    };
    Q_ENUM(Command)

    // The menus the commands appear in, in menu bar order.
    enum class Menu
    {
        Edit,
        View,
        Brush
    };

    struct Entry
    {
        Command command;
        const char *name;    // the action's object name
        const char *textKey; // language key of its title
        Menu menu;
        int group; // a separator comes between groups of a menu
        bool checkable;
        QList<QKeyCombination> keys; // the first is the one the menu shows
    };
    static const std::array<Entry, CommandCount> &entries();

    explicit ScreenActions(QObject *parent = nullptr);

    QAction *action(Command command) const { return m_actions[std::size_t(command)]; }
    // The command whose keys a key press matches, if its action is enabled.
    std::optional<Command> commandForKey(const QKeyEvent *event) const;
    static bool keyMatches(QKeyCombination pressed, QKeyCombination wanted);

    // Titles in the current language, each followed by its first key.
    void setTexts(const std::function<QString(const char *key)> &text);
    // A menu holding the commands of `menu` in table order, separators between groups.
    QMenu *buildMenu(Menu menu, QWidget *parent) const;
    static const char *menuTitleKey(Menu menu);

Q_SIGNALS:
    void triggered(ScreenActions::Command command);

private:
    std::array<QAction *, CommandCount> m_actions{};
};
