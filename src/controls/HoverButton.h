#pragma once

#include "controls/HighlightButton.h"

// The name the editing screen's layout still uses for the highlight button.
using HoverButton = HighlightButton;
