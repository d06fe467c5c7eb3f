#pragma once

class QAbstractScrollArea;
class QString;

// Slim scroll bars that match a dark panel: no arrows, a transparent track and a soft light
// handle that brightens under the mouse.
namespace DarkScrollBars {
QString styleSheet();
void apply(QAbstractScrollArea *area);
} // namespace DarkScrollBars
