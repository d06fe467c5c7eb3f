#pragma once

#include <QRectF>
#include <QSizeF>

class QWidget;
class VisualEffectView;

// The main window's dark translucent look: two effect layers, one behind the screen's content
// and one behind the header of its title area.
namespace WindowChrome {

// The frame the content's layer is made with, bottom-up, for a visible screen area of that size:
// (0, 0, Wd, Ht + 20) with Wd = max(1300, w - 2(w/15)) and Ht = h - 2(h/20), in single precision.
QRectF firstEffectLayerFrame(QSizeF visibleScreenSize);
// The frame of the header's layer for the header's bounds, bottom-up: (0, -30, width, height).
QRectF secondEffectLayerFrame(QSizeF headerBounds);

struct Layers
{
    VisualEffectView *content = nullptr;
    VisualEffectView *header = nullptr;
};

// Shows the content's white background panel, lays the first layer directly below the photo
// background and the second directly below the header, both following their parent's size.
Layers installEffectLayers(QWidget *contentView, QWidget *mainBackground, QWidget *photoBackground,
                           QWidget *titleView, QWidget *header, QSizeF visibleScreenSize);

} // namespace WindowChrome
