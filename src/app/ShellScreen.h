#pragma once

#include "screen/ScreenWindowParts.h"

#include <QList>
#include <QString>
#include <functional>

class QMenu;
class QMenuBar;
class QWidget;

// The few calls the application's shell (the delegate, the main window controller, a second
// start) makes on the editing screen, handed to it by whoever makes the screen. An empty member
// does nothing, as before a screen is made.
struct ShellScreen
{
    using WindowParts = ScreenWindowParts;

    // The screen's root view, built on the first call.
    std::function<QWidget *()> view;
    std::function<WindowParts()> windowParts;

    // --- menus ---
    // File > Open Recent, made for `parent`.
    std::function<QMenu *(QMenu *parent)> recentMenu;
    // The screen's own menus (Edit, View, Brush), in their order.
    std::function<QList<QMenu *>(QMenuBar *bar)> menus;
    // The finished menu bar, which the screen keeps enabled with its state.
    std::function<void(QMenuBar *bar)> setMenuBar;

    // --- the main window's life ---
    // The window, the panel and the choices remembered from the last run.
    std::function<void()> restoreRemembered;
    // Whether the screen holds the window's closing to ask about unexported work first (its
    // answer closes the window again).
    std::function<bool(QWidget *window)> holdsClose;
    // The window's place and size, kept for the next run.
    std::function<void()> rememberWindow;
    // Quitting: `quit` runs now, or once the user has agreed to lose unexported work.
    std::function<void(std::function<void()> quit)> askBeforeQuitting;

    // A photo named by a path (the command line, a second start) goes through the same check
    // and intake as a drop.
    std::function<void(const QString &path)> openPhoto;
};
