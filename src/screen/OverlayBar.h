#pragma once

#include "controls/FlatSlider.h"
#include "controls/IMGButton.h"

#include <QPointer>
#include <QWidget>

// The view controls in the photo's information bar: the mask overlay's switch and its opacity,
// the outline's switch, and the compare button, which shows the unedited photo while it is held
// (by the mouse, or by the space bar when it has the focus). It only tells what the user did;
// the states it shows are set from outside.
class OverlayBar : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayBar(QWidget *parent = nullptr);

    IMGButton *overlayButton() const { return m_overlay; }
    FlatSlider *opacitySlider() const { return m_opacity; }
    IMGButton *outlineButton() const { return m_outline; }
    IMGButton *compareButton() const { return m_compare; }

    void setOverlayShown(bool shown);
    // 0.1 to 1.
    void setOpacity(float opacity);
    void setOutlineShown(bool shown);
    void setTexts(const QString &overlay, const QString &opacity, const QString &outline,
                  const QString &compare);

Q_SIGNALS:
    void overlayTapped();
    void opacityMoved(float opacity);
    void opacityReleased();
    void outlineTapped();
    void compareHeld(bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A switch's state set while its own click is handled: the button flips itself right after.
    static void showState(IMGButton *button, bool on, bool inClick);
    enum class Hold
    {
        None,
        Mouse,
        Key
    };
    void setHeld(Hold hold);

    QPointer<IMGButton> m_overlay, m_outline, m_compare;
    QPointer<FlatSlider> m_opacity;
    IMGButton *m_clicked = nullptr;
    Hold m_hold = Hold::None;
};
