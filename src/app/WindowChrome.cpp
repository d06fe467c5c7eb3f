/*
 * Makes the window's dark layers from frames given bottom-up, which makeLayer() converts to the
 * parent's top-down coordinates. installEffectLayers() prepares the white panel first and then
 * places each layer under the widget it backs. Without a content view nothing is made; without a
 * title view or header only the header layer stays null.
 */
#include "app/WindowChrome.h"

#include "controls/VisualEffectView.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace WindowChrome {

namespace {
constexpr qreal kCornerRadius = 5.0;

// The parent owns the layer. `below` must be a child of the same parent, since stackUnder() works
// between siblings; when it is null the layer stays above the children already there.
VisualEffectView *makeLayer(QWidget *parent, QWidget *below, const QRectF &bottomUpFrame)
{
    auto *layer = new VisualEffectView(parent);
    layer->setObjectName(QStringLiteral("effectLayer"));
    layer->setBlendingMode(VisualEffectView::BlendingMode::BehindWindow);
    layer->setMaterial(VisualEffectView::Material::Dark);
    layer->setCornerRadius(kCornerRadius);
    layer->setGeometry(VisualEffectView::fromBottomUp(bottomUpFrame, parent->height()).toRect());
    layer->setResizesWithSuperview(true);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (below)
        layer->stackUnder(below);
    layer->show();
    return layer;
}
} // namespace

QRectF firstEffectLayerFrame(QSizeF visibleScreenSize)
{
    // For 1920 x 1080 the width is 1920 - 256 = 1664 and the height 1080 - 108 + 20 = 992. At 1440
    // wide, 1440 - 192 = 1248 falls short, so 1300 is used.
    const float vw = float(visibleScreenSize.width());
    const float vh = float(visibleScreenSize.height());
    const float wd = std::max(1300.0f, vw - 2.0f * (vw / 15.0f));
    const float ht = vh - 2.0f * (vh / 20.0f);
    return QRectF(0, 0, wd, ht + 20.0f);
}

QRectF secondEffectLayerFrame(QSizeF headerBounds)
{
    return QRectF(0, -30, float(headerBounds.width()), float(headerBounds.height()));
}

Layers installEffectLayers(QWidget *contentView, QWidget *mainBackground, QWidget *photoBackground,
                           QWidget *titleView, QWidget *header, QSizeF visibleScreenSize)
{
    Layers layers;
    if (!contentView)
        return layers;
    if (mainBackground) {
        // The content's own background: white, square, beneath everything.
        mainBackground->setAutoFillBackground(true);
        QPalette pal = mainBackground->palette();
        pal.setColor(QPalette::Window, Qt::white);
        mainBackground->setPalette(pal);
        mainBackground->lower();
        mainBackground->show();
    }
    layers.content =
        makeLayer(contentView, photoBackground, firstEffectLayerFrame(visibleScreenSize));
    if (titleView && header)
        layers.header = makeLayer(titleView, header, secondEffectLayerFrame(header->size()));
    return layers;
}

} // namespace WindowChrome
