/*
 * Draws a two-state button from named image parts with a fitted title, and runs its clicks itself
 * instead of leaving them to QAbstractButton. A mouse press disables the button and sets
 * m_isMouseDown; event() then brings the release through to mouseReleaseEvent, which ends in
 * completeClick if it is inside, as does the space key. Each paint takes the title from text(),
 * picks images and colour by state, fits the title on one line, tries two lines if it can be
 * split, and draws the larger result.
 */
#include "controls/IMGButton.h"

#include "controls/ThreePartImage.h"
#include "controls/ToolTipName.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// The size a text takes with no width limit: lines break only where the text breaks them.
QSizeF measure(const QString &text, const QFont &font)
{
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text)
        .size();
}

QFont systemFontOfSize(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, size));
    return font;
}

QStringList splitAt(const QString &text, const QString &separator)
{
    // An empty separator splits nothing.
    return separator.isEmpty() ? QStringList{text} : text.split(separator);
}

qreal area(QSizeF size)
{
    return size.width() * size.height();
}

} // namespace

IMGButton::IMGButton(QWidget *parent) : QAbstractButton(parent)
{
    // Checkable is needed for setChecked to have any effect; the checked flag is the on state.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(false);
    ToolTipName::follow(this);
}

void IMGButton::setButtonImages(const QString &imgOnState_St, const QString &imgOnState_Md,
                                const QString &imgOnState_En, const QString &imgOnStateDwn_St,
                                const QString &imgOnStateDwn_Md, const QString &imgOnStateDwn_En,
                                const QString &imgOnStateDis_St, const QString &imgOnStateDis_Md,
                                const QString &imgOnStateDis_En, const QString &imgOffState_St,
                                const QString &imgOffState_Md, const QString &imgOffState_En,
                                const QString &imgOffStateDwn_St, const QString &imgOffStateDwn_Md,
                                const QString &imgOffStateDwn_En, const QString &imgOffStateDis_St,
                                const QString &imgOffStateDis_Md, const QString &imgOffStateDis_En)
{
    m_imgOnState_St = imgOnState_St;
    m_imgOnState_Md = imgOnState_Md;
    m_imgOnState_En = imgOnState_En;
    m_imgOnStateDwn_St = imgOnStateDwn_St;
    m_imgOnStateDwn_Md = imgOnStateDwn_Md;
    m_imgOnStateDwn_En = imgOnStateDwn_En;
    m_imgOnStateDis_St = imgOnStateDis_St;
    m_imgOnStateDis_Md = imgOnStateDis_Md;
    m_imgOnStateDis_En = imgOnStateDis_En;
    m_imgOffState_St = imgOffState_St;
    m_imgOffState_Md = imgOffState_Md;
    m_imgOffState_En = imgOffState_En;
    m_imgOffStateDwn_St = imgOffStateDwn_St;
    m_imgOffStateDwn_Md = imgOffStateDwn_Md;
    m_imgOffStateDwn_En = imgOffStateDwn_En;
    m_imgOffStateDis_St = imgOffStateDis_St;
    m_imgOffStateDis_Md = imgOffStateDis_Md;
    m_imgOffStateDis_En = imgOffStateDis_En;
    m_isMouseDown = false;
    update();
}

void IMGButton::setButtonsImages(const QString &imgState_St, const QString &imgState_Md,
                                 const QString &imgState_En, const QString &imgStateDwn_St,
                                 const QString &imgStateDwn_Md, const QString &imgStateDwn_En,
                                 const QString &imgStateDis_St, const QString &imgStateDis_Md,
                                 const QString &imgStateDis_En)
{
    for (int i = 0; i < 2; ++i)
        setButtonImages(imgState_St, imgState_Md, imgState_En, imgStateDwn_St, imgStateDwn_Md,
                        imgStateDwn_En, imgStateDis_St, imgStateDis_Md, imgStateDis_En, imgState_St,
                        imgState_Md, imgState_En, imgStateDwn_St, imgStateDwn_Md, imgStateDwn_En,
                        imgStateDis_St, imgStateDis_Md, imgStateDis_En);
}

QSize IMGButton::sizeHint() const
{
    return {24, 24};
}

bool IMGButton::event(QEvent *event)
{
    // The press disabled the button, and Qt hands no mouse events to a disabled widget: the
    // release that ends the click is taken here.
    if (event->type() == QEvent::MouseButtonRelease && m_isMouseDown) {
        mouseReleaseEvent(static_cast<QMouseEvent *>(event));
        return true;
    }
    return QAbstractButton::event(event);
}

void IMGButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    // The flag must be set when the release comes, since event() uses it to let that release
    // through to the disabled button.
    m_isMouseDown = true;
    setEnabled(false);
    update();
}

void IMGButton::mouseMoveEvent(QMouseEvent *event)
{
    // No tracking of its own while held: the state is decided by where the release happens.
    event->accept();
}

void IMGButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_isMouseDown)
        return;
    m_isMouseDown = false;
    update();
    const QPointF p = event->position();
    // The far edges count as inside.
    const bool inside = p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height();
    if (!inside) {
        setEnabled(true);
        return;
    }
    QPointer<IMGButton> self(this);
    completeClick();
    if (!self)
        return;
    // Without the flag the button stays disabled until the handler or other code enables it. With
    // it, the button is enabled even if the handler has just disabled it.
    if (m_enableImmediately)
        setEnabled(true);
    update();
}

void IMGButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        // Space is kept from the base class, which would run a click of its own; the click comes
        // on release, and unlike a mouse press this does not disable the button.
        m_keyDown = true;
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void IMGButton::keyReleaseEvent(QKeyEvent *event)
{
    // A space pressed while another widget had the focus and released here has no m_keyDown and
    // makes no click.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_keyDown) {
        m_keyDown = false;
        completeClick();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void IMGButton::completeClick()
{
    QPointer<IMGButton> self(this);
    // The signal carries the state before the click: an off button sends false and then turns on.
    // A plain checkable Qt button flips first.
    Q_EMIT clicked(isChecked());
    // A handler may have closed the window that owned the button.
    if (self)
        setChecked(!isChecked());
}

void IMGButton::enterEvent(QEnterEvent *event)
{
    m_isMouseHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IMGButton::leaveEvent(QEvent *event)
{
    m_isMouseHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Stores its choice in m_pattern_St, m_pattern_Mdl, m_pattern_En and m_colorText. It must run
// before the title is fitted, because getAttributesForRect copies m_colorText into the attributes
// it stores.
void IMGButton::chooseImagesAndColour()
{
    const bool on = isChecked();
    // Tested first, so disabled wins over a held mouse: a press, which disables the button, shows
    // the disabled images and colour.
    if (!isEnabled()) {
        m_pattern_St = on ? m_imgOnStateDis_St : m_imgOffStateDis_St;
        m_pattern_Mdl = on ? m_imgOnStateDis_Md : m_imgOffStateDis_Md;
        m_pattern_En = on ? m_imgOnStateDis_En : m_imgOffStateDis_En;
        m_colorText = on ? m_colorOnStateDis : m_colorOffStateDis;
    } else if (on) {
        m_pattern_St = m_isMouseDown ? m_imgOnStateDwn_St : m_imgOnState_St;
        m_pattern_Mdl = m_isMouseDown ? m_imgOnStateDwn_Md : m_imgOnState_Md;
        m_pattern_En = m_isMouseDown ? m_imgOnStateDwn_En : m_imgOnState_En;
        m_colorText = m_colorOnState;
    } else {
        m_pattern_St = m_isMouseDown ? m_imgOffStateDwn_St : m_imgOffState_St;
        m_pattern_Mdl = m_isMouseDown ? m_imgOffStateDwn_Md : m_imgOffState_Md;
        m_pattern_En = m_isMouseDown ? m_imgOffStateDwn_En : m_imgOffState_En;
        m_colorText = m_colorOffState;
    }
}

void IMGButton::paintEvent(QPaintEvent *)
{
    m_mTitle = text();
    m_oTitle = text();
    chooseImagesAndColour();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = rect();
    ThreePartImage::drawHorizontal(p, bounds, m_pattern_St, m_pattern_Mdl, m_pattern_En);

    auto drawTitle = [&p](const QString &title, const QRectF &where,
                          const std::optional<TitleAttributes> &attributes) {
        if (title.isEmpty())
            return;
        int flags = Qt::AlignTop;
        if (attributes) {
            p.setFont(attributes->font);
            p.setPen(attributes->color);
            flags |= int(attributes->alignment) | (attributes->wordWrap ? Qt::TextWordWrap : 0);
        } else {
            // A title that never had to be fitted: plain default text attributes.
            p.setFont(systemFontOfSize(12));
            p.setPen(Qt::black);
            flags |= Qt::AlignLeft;
        }
        p.drawText(where, flags, title);
    };

    m_rectText = m_rectTextM = m_rectTextNoM = bounds;
    // This fit must come before the two-line one: it measures m_mTitle while that is still
    // unsplit, and its m_sizeNoM is what the two-line size is compared with.
    getAttributesForRect(bounds, false);
    m_drewTwoLines = false;
    if (splitAt(m_mTitle, m_multiLineStr).size() <= 1 &&
        m_oTitle.split(QLatin1Char('\n')).size() < 2) {
        drawTitle(m_oTitle, m_rectTextNoM, m_dictNoM);
    } else {
        getAttributesForRect(bounds, true);
        const QPointF pressed = m_isMouseDown ? QPointF(1, 1) : QPointF();
        // The layout whose text covers more area wins; a tie goes to one line. While the mouse is
        // held the title moves one point right and down.
        if (area(m_sizeM) > area(m_sizeNoM)) {
            drawTitle(m_mTitle, m_rectTextM.translated(pressed), m_dictM);
            m_drewTwoLines = true;
        } else {
            drawTitle(m_oTitle, m_rectTextNoM.translated(pressed), m_dictNoM);
        }
    }

    // Painted last, so it lies over the title as well. It borrows the on state's start and middle
    // and has only the end cap of its own.
    if (m_isMouseHover && !isChecked())
        ThreePartImage::drawHorizontal(p, bounds, m_imgOnState_St, m_imgOnState_Md,
                                       m_imgMouseHover);
}

void IMGButton::getAttributesForRect(const QRectF &rect, bool multi)
{
    QRectF area;
    if (multi) {
        const QStringList parts = splitAt(m_mTitle, m_multiLineStr);
        if (parts.size() >= 2) {
            // "Save all photos" has three parts, so half is 1 and the lines are "Save" and "all
            // photos"; four parts split two and two. The separator at the break gives way to the
            // line break.
            const qsizetype half = parts.size() / 2;
            m_mTitle = parts.mid(0, half).join(m_multiLineStr) + QLatin1Char('\n') +
                       parts.mid(half).join(m_multiLineStr);
        }
        area = rect.adjusted(m_marginLeft, m_marginTopML, -m_marginRight, -m_marginBottomML);
    } else {
        area = rect.adjusted(m_marginLeft, m_marginTop, -m_marginRight, -m_marginBottom);
    }

    std::optional<QFont> chosen;
    // Tries sizes upwards until the title overflows, then takes the size before: overflow at 14
    // chooses 13, and overflow at 5 chooses 4. The trial uses Lucida Grande but the result is the
    // system font, so the title is measured again below.
    for (int s = 5; s <= 50; ++s) {
        QFont lucida(QStringLiteral("Lucida Grande"));
        lucida.setPixelSize(s);
        const QSizeF measured = measure(m_mTitle, lucida);
        if (measured.width() > area.width() || measured.height() > area.height()) {
            // The width is that of the first size that overflowed. Strictly between 200 and 245 it
            // selects a fixed bold 20 instead of the size found.
            if (m_makeBoldFont && measured.width() > 200.0 && measured.width() < 245.0) {
                QFont bold(QStringLiteral("Lucida Grande"));
                bold.setPixelSize(20);
                bold.setBold(true);
                chosen = bold;
            } else {
                chosen = systemFontOfSize(s - 1);
            }
            break;
        }
    }
    // A title that fits even at the largest size keeps whatever was stored before.
    if (!chosen)
        return;

    const TitleAttributes attributes{*chosen, Qt::AlignHCenter, multi, m_colorText};
    const QSizeF size = measure(m_mTitle, *chosen);
    // Centres the text vertically, as drawing aligns to the top: 10 points of text in an area 14
    // high move it down by 2.
    const QRectF textRect = area.translated(0, (area.height() - size.height()) / 2);
    if (multi) {
        m_dictM = attributes;
        m_sizeM = size;
        m_rectTextM = textRect;
    } else {
        m_dictNoM = attributes;
        m_sizeNoM = size;
        m_rectTextNoM = textRect;
    }
}

// Unlike the other overload this changes the button's own text, and breaks it after the first
// part: "a b c d" becomes "a" and "b c d", not "a b" and "c d".
IMGButton::TitleAttributes IMGButton::getAttributesForRect(const QSizeF &size)
{
    if (m_isMultiLine) {
        const QStringList parts = splitAt(text(), m_multiLineStr);
        if (parts.size() >= 2)
            setText(parts.first() + QLatin1Char('\n') + parts.mid(1).join(m_multiLineStr));
    }
    const QString title = text();
    for (int s = 5; s <= 50; ++s) {
        const QSizeF measured = measure(title, systemFontOfSize(s));
        if (measured.width() > size.width() || measured.height() > size.height()) {
            // True only when it was the width that overflowed. m_rectText then takes the text's
            // height and is centred: 14 in a height of 24 moves its top down by 5.
            if (size.height() > measured.height()) {
                m_rectText.setHeight(measured.height());
                m_rectText.moveTop(m_rectText.top() + (size.height() - measured.height()) / 2);
            }
            return {systemFontOfSize(s - 1), Qt::AlignHCenter, m_isMultiLine, m_colorText};
        }
    }
    // Reached when nothing overflowed up to size 50.
    return {QFontDatabase::systemFont(QFontDatabase::GeneralFont), Qt::AlignLeft, true, Qt::black};
}
