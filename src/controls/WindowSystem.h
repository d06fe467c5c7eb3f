#pragma once

class QWindow;

// What the desktop's window system offers the application's own window chrome.
namespace WindowSystem {
// A compositing manager draws the windows, so a window's transparent pixels show what lies
// behind it. Always so on Wayland; on X11, while a compositor owns the screen's selection.
bool compositingActive();
// A window manager runs (it answers for moves, resizes, maximising and full screen).
bool windowManagerRunning();
// Asks the compositor to blur what shows through the window's transparent parts, where it
// offers that; elsewhere nothing happens.
void requestBlurBehind(QWindow *window);
} // namespace WindowSystem
