/*
 * Switches a flat button between a resting and a hover look chosen by its tag: one tag swaps two
 * icons, another fills a rounded coloured shape, and other tags leave icon and colour alone. The
 * first polish event captures the icons and applies the resting look; enter and leave events then
 * switch it through applyLook(), which stores the state and asks for a repaint. paintEvent() draws
 * that state or leaves the work to QPushButton, as drawsOwnLook() decides.
 */
#include "controls/HighlightButton.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QToolTip>

HighlightButton::HighlightButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setAttribute(Qt::WA_Hover);
}

QColor HighlightButton::colouredDefault()
{
    return QColor::fromRgbF(55 / 255.0f, 68 / 255.0f, 170 / 255.0f, 0.8f);
}

QColor HighlightButton::colouredHighlighted()
{
    return QColor::fromRgbF(75 / 255.0f, 78 / 255.0f, 190 / 255.0f, 0.8f);
}

void HighlightButton::setTag(int tag)
{
    m_tag = tag;
    // Before the icons are captured the tag is only stored. Applying the image look that early
    // would replace the button's icon with an empty one, which would then be captured as the
    // normal icon.
    if (m_awake)
        setButtonDefault();
}

void HighlightButton::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
    QPushButton::setEnabled(enabled);
}

void HighlightButton::awakeFromNib()
{
    m_awake = true;
    m_isEnabled = true;
    // Whatever icon the button has at this moment becomes its resting icon, so icon and alternate
    // image have to be set earlier.
    m_imgNormalState = icon();
    m_imgSelectedState = m_alternateImage;
    setButtonDefault();
}

void HighlightButton::setButtonDefault()
{
    applyLook(false);
    m_expansionToolTips = true;
}

void HighlightButton::setButtonHighlighted()
{
    applyLook(true);
}

void HighlightButton::applyLook(bool highlighted)
{
    if (m_tag == kTagImage) {
        m_wantsLayer = true;
        setIcon(highlighted ? m_imgSelectedState : m_imgNormalState);
    } else if (m_tag == kTagColoured) {
        m_wantsLayer = true;
        setIcon(QIcon());
        m_layerColor = highlighted ? colouredHighlighted() : colouredDefault();
        m_layerCornerRadius = 4.0;
    }
    update();
}

void HighlightButton::setWantsLayer(bool on)
{
    m_wantsLayer = on;
    update();
}

void HighlightButton::setLayerBackgroundColor(const QColor &color)
{
    m_layerColor = color;
    update();
}

void HighlightButton::setLayerCornerRadius(qreal radius)
{
    m_layerCornerRadius = radius;
    update();
}

bool HighlightButton::event(QEvent *event)
{
    // Polish comes before the first showing, when the creator has set the button up. A later one,
    // such as after a style change, must not capture the hover icon as the normal one.
    if (event->type() == QEvent::Polish && !m_awake)
        awakeFromNib();
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && m_expansionToolTips) {
        // The whole title as a tip, when the button shows it cut short.
        const int available = contentsRect().width() - 8;
        if (!text().isEmpty() && fontMetrics().horizontalAdvance(text()) > available) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
            return true;
        }
    }
    return QPushButton::event(event);
}

void HighlightButton::enterEvent(QEnterEvent *event)
{
    setCursor(Qt::PointingHandCursor);
    setButtonHighlighted();
    QPushButton::enterEvent(event);
}

void HighlightButton::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    setButtonDefault();
    QPushButton::leaveEvent(event);
}

void HighlightButton::paintEvent(QPaintEvent *event)
{
    if (!drawsOwnLook()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_wantsLayer && m_layerColor.isValid() && m_layerColor.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(bounds, m_layerCornerRadius, m_layerCornerRadius);
        p.fillPath(path, m_layerColor);
    }
    if (!icon().isNull()) {
        // The icon is cut down to the button: 32 by 32 in a button of 100 by 24 becomes 32 by 24,
        // placed at (34, 0).
        const QSize imageSize = iconSize().boundedTo(size());
        const QRect target(
            QPoint((width() - imageSize.width()) / 2, (height() - imageSize.height()) / 2),
            imageSize);
        icon().paint(&p, target, Qt::AlignCenter,
                     QPushButton::isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    if (!text().isEmpty()) {
        // White, centred, the system font at the button's own size.
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // A font is sized in pixels or in points, and pixelSize() is -1 in the second case, so the
        // size is copied in the unit in use.
        if (this->font().pixelSize() > 0)
            font.setPixelSize(this->font().pixelSize());
        else
            font.setPointSizeF(this->font().pointSizeF());
        p.setFont(font);
        p.setPen(Qt::white);
        // The 8 leaves 4 free on each side of a shortened title.
        p.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    }
}
