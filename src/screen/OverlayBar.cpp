/*
 * Lays out the view controls and turns clicks, slider moves and held presses into signals. What
 * the switches and the slider show is set through the setters; when one is called from within a
 * switch's own click signal, m_clicked tells it to allow for the flip that follows. The compare
 * button does not use its click at all: the event filter follows press and release, by mouse or
 * space bar, and setHeld reports only the changes between held and not held.
 */
#include "screen/OverlayBar.h"

#include "controls/FlatSlider.h"
#include "controls/IMGButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr QSize kButtonSize(26, 26);

// A button of the bar; a press disables an image button, so its disabled look is the pressed one.
IMGButton *makeButton(QWidget *parent, const char *name, const char *off, const char *on)
{
    auto *b = new IMGButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setImgOffState_En(QString::fromLatin1(off));
    b->setImgOnState_En(QString::fromLatin1(on));
    b->setImgOffStateDis_En(QString::fromLatin1(on));
    b->setImgOnStateDis_En(QString::fromLatin1(on));
    b->setImgMouseHover(QStringLiteral("view-hover"));
    b->setFixedSize(kButtonSize);
    return b;
}

} // namespace

OverlayBar::OverlayBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overlayBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_overlay = makeButton(this, "btnShowOverlay", "overlay", "overlay-on");
    m_opacity = new FlatSlider(this);
    m_opacity->setObjectName(QStringLiteral("sliderOverlayOpacity"));
    // Percent, while the signal and setOpacity use fractions: 45 on the slider is 0.45 outside.
    // The lower end keeps the overlay from being faded out completely.
    m_opacity->setRange(10, 100);
    m_opacity->setFixedWidth(90);
    m_opacity->installEventFilter(this);
    m_outline = makeButton(this, "btnShowOutline", "outline", "outline-on");
    m_compare = makeButton(this, "btnCompare", "compare", "compare-press");
    // Held, not switched: the state stays off.
    m_compare->setCheckable(false);
    m_compare->installEventFilter(this);

    layout->addWidget(m_overlay);
    layout->addWidget(m_opacity);
    layout->addSpacing(6);
    layout->addWidget(m_outline);
    layout->addWidget(m_compare);

    // m_clicked is set only while the signal is out, so a setter called by a directly connected
    // handler can tell that this button has yet to flip.
    connect(m_overlay, &IMGButton::clicked, this, [this] {
        m_clicked = m_overlay;
        Q_EMIT overlayTapped();
        m_clicked = nullptr;
    });
    connect(m_outline, &IMGButton::clicked, this, [this] {
        m_clicked = m_outline;
        Q_EMIT outlineTapped();
        m_clicked = nullptr;
    });
    connect(m_opacity, &FlatSlider::sliderMoved, this,
            [this](float percent) { Q_EMIT opacityMoved(percent / 100.0f); });
    connect(m_opacity, &FlatSlider::sliderReleased, this, &OverlayBar::opacityReleased);
}

// Within the click the opposite is set, because the flip then turns it round: to end up on, the
// button is set to off here and flips to on.
void OverlayBar::showState(IMGButton *button, bool on, bool inClick)
{
    button->setChecked(inClick ? !on : on);
}

void OverlayBar::setOverlayShown(bool shown)
{
    // Only the clicked button needs the reversal. If an overlay click also changes the outline,
    // the outline's button is set straight.
    showState(m_overlay, shown, m_clicked == m_overlay);
}

void OverlayBar::setOutlineShown(bool shown)
{
    showState(m_outline, shown, m_clicked == m_outline);
}

void OverlayBar::setOpacity(float opacity)
{
    m_opacity->setValue(opacity * 100.0f);
}

void OverlayBar::setTexts(const QString &overlay, const QString &opacity, const QString &outline,
                          const QString &compare)
{
    const std::pair<QWidget *, QString> tips[] = {
        {m_overlay, overlay}, {m_opacity, opacity}, {m_outline, outline}, {m_compare, compare}};
    for (const auto &[widget, text] : tips) {
        // One text serves as both the tooltip and the name that screen readers announce.
        widget->setToolTip(text);
        widget->setAccessibleName(text);
    }
}

// Emits only when held turns into not held or back, so ending a hold that never began is silent.
// The new state is stored first, so an event that arrives during the signal already sees it.
void OverlayBar::setHeld(Hold hold)
{
    const bool was = m_hold != Hold::None;
    m_hold = hold;
    if (was != (hold != Hold::None))
        Q_EMIT compareHeld(hold != Hold::None);
}

// Swallows nothing but the slider's modified keys; the compare button still gets its own events
// after they are looked at here.
bool OverlayBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_opacity && event->type() == QEvent::KeyPress) {
        // The slider moves by the plain arrows; with a modifier they are the screen's commands
        // (the opacity's steps among them) and go on to the screen's key handler.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) {
            // Both lines are needed: returning true keeps the key from the slider, and the ignored
            // event makes Qt offer it to the parent widgets. Shift is not in the test, so the
            // slider keeps those keys.
            event->ignore();
            return true;
        }
    }
    if (watched != m_compare)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The filter runs before the button handles the press, so the button still counts as
        // enabled here.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_compare->isEnabled())
            setHeld(Hold::Mouse);
        break;
    case QEvent::MouseButtonRelease:
        // A release ends only a hold that the mouse began; one begun with the space bar goes on.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_hold == Hold::Mouse)
            setHeld(Hold::None);
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key kept down repeats its press and can repeat its release too; skipping the repeats
        // makes it one steady hold. A space press during a mouse hold does not take it over.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && m_hold == Hold::None)
            setHeld(Hold::Key);
        break;
    }
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && m_hold == Hold::Key)
            setHeld(Hold::None);
        break;
    }
    case QEvent::FocusOut:
        // The space bar's release goes elsewhere now. (A mouse press takes the focus away too,
        // as it disables the button; its release still comes here.)
        if (m_hold == Hold::Key)
            setHeld(Hold::None);
        break;
    case QEvent::Hide:
        // A hidden button may never get the release, which would leave the unedited photo showing.
        // Either kind of hold ends here.
        setHeld(Hold::None);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
