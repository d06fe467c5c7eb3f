#pragma once

class QWidget;

// Names a control for assistive tools by its tool tip, and keeps the name in step with it,
// while nobody gives the control a name of its own: image buttons and sliders show no text
// that could name them.
namespace ToolTipName {
void follow(QWidget *control);
} // namespace ToolTipName
