/*
 * Paints a rounded vertical gradient that is either see-through or opaque, depending on the
 * window's translucency attribute and on whether a compositor runs. That choice is made afresh in
 * each paint, from an answer about the compositor shared by all views. Apart from painting, the
 * view follows its parent through an event filter: the parent's size changes are added to its own
 * size when that is switched on. The filter and the remembered parent size have to move along
 * whenever the view gets another parent.
 */
#include "controls/VisualEffectView.h"

#include "controls/WindowSystem.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {

// Asking the X server on every paint of a live resize would cost a round trip each time; the
// answer is kept for a moment.
bool compositingNow()
{
    // The answer may be up to 500 ms old, so a compositor that starts or stops shows in the first
    // paint after that.
    static QElapsedTimer age;
    static bool active = false;
    if (!age.isValid() || age.elapsed() > 500) {
        active = WindowSystem::compositingActive();
        age.restart();
    }
    return active;
}

} // namespace

VisualEffectView::VisualEffectView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    watchParent();
}

void VisualEffectView::setMaterial(Material material)
{
    m_material = material;
    update();
}

void VisualEffectView::setBlendingMode(BlendingMode mode)
{
    m_blendingMode = mode;
    update();
}

void VisualEffectView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void VisualEffectView::setResizesWithSuperview(bool on)
{
    m_resizesWithSuperview = on;
    watchParent();
}

// Moves the filter from the old parent to the present one and takes its size as the new baseline,
// so that the next difference is not measured against another parent.
void VisualEffectView::watchParent()
{
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched) {
        m_watched->installEventFilter(this);
        m_parentSize = m_watched->size();
    }
}

void VisualEffectView::changeEvent(QEvent *event)
{
    // ParentChange arrives once the parent has changed, so parentWidget() already gives the new
    // one.
    if (event->type() == QEvent::ParentChange)
        watchParent();
    QWidget::changeEvent(event);
}

bool VisualEffectView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Resize) {
        const QSize now = static_cast<QResizeEvent *>(event)->size();
        if (m_resizesWithSuperview) {
            // When the parent goes from 400 by 300 to 450 by 280, the difference is 50 and -20,
            // and a view of 100 by 50 becomes 150 by 30.
            const QSize delta = now - m_parentSize;
            resize(std::max(0, width() + delta.width()), std::max(0, height() + delta.height()));
        }
        // Kept up to date even while following is off.
        m_parentSize = now;
    }
    return QWidget::eventFilter(watched, event);
}

bool VisualEffectView::drawsTranslucent() const
{
    return window()->testAttribute(Qt::WA_TranslucentBackground) && compositingNow();
}

QColor VisualEffectView::materialTop(Material, bool translucent)
{
    // Slightly more see-through at the top (205 of 255) than at the bottom (220).
    return QColor(44, 44, 50, translucent ? 205 : 255);
}

QColor VisualEffectView::materialBottom(Material, bool translucent)
{
    return QColor(28, 28, 32, translucent ? 220 : 255);
}

QRectF VisualEffectView::fromBottomUp(const QRectF &frame, qreal parentHeight)
{
    // In a parent 100 high, a frame at y 10 with height 30 has its top edge at 100 - 10 - 30 = 60.
    return QRectF(frame.x(), parentHeight - frame.y() - frame.height(), frame.width(),
                  frame.height());
}

void VisualEffectView::paintEvent(QPaintEvent *)
{
    const bool translucent = drawsTranslucent();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Behind-window blending takes the place of what the window drew beneath the layer.
    if (m_blendingMode == BlendingMode::BehindWindow && translucent)
        p.setCompositionMode(QPainter::CompositionMode_Source);
    // The gradient spans the view's full height in its own coordinates, so it stretches with the
    // view.
    QLinearGradient material(0, 0, 0, height());
    material.setColorAt(0, materialTop(m_material, translucent));
    material.setColorAt(1, materialBottom(m_material, translucent));
    QPainterPath shape;
    shape.addRoundedRect(rect(), m_cornerRadius, m_cornerRadius);
    p.fillPath(shape, material);
}
