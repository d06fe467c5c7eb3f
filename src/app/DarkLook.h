#pragma once

#include <QPalette>

class QWidget;

// The application's dark look for the windows it opens over the editor (dialogs, message
// boxes, panels, menus), which the toolkit would otherwise draw light inside a dark screen.
namespace DarkLook {

QPalette palette();
// Menus, the pop-up lists drawn as menus and the fields (pop-ups, text and number fields, check
// boxes and radio buttons) take the look wherever they are.
void install();
// Gives `widget` the look as it is polished, when it is a dialog or a menu with no palette of its
// own, a pop-up opened from one, or a part of one without a palette of its own. Under the window's
// style sheet the parts do not take their window's palette, so each takes it as it comes.
void polish(QWidget *widget);

} // namespace DarkLook
