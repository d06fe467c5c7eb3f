#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

// A push button whose look follows the mouse, chosen by its tag: 101 swaps between two images,
// 107 is a flat rounded button whose colour lightens under the mouse; other tags keep the look
// they were laid out with. Every tag shows the pointing hand while the mouse is over it.
class HighlightButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kTagImage = 101;
    static constexpr int kTagColoured = 107;

    explicit HighlightButton(QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    // A new tag takes its look at once once the button has been set up.
    void setTag(int tag);

    // The button's own enabled flag: on once the button is set up, whatever the layout said.
    bool isEnabled() const { return m_isEnabled; }
    // Sets the own flag, then the widget's enabled state.
    void setEnabled(bool enabled);
    // Sets the own flag only.
    void setIsEnabled(bool enabled) { m_isEnabled = enabled; }

    QIcon imgNormalState() const { return m_imgNormalState; }
    void setImgNormalState(const QIcon &image) { m_imgNormalState = image; }
    QIcon imgSelectedState() const { return m_imgSelectedState; }
    void setImgSelectedState(const QIcon &image) { m_imgSelectedState = image; }
    // The image laid out for the mouse-over look (the layout's alternate image).
    QIcon alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QIcon &image) { m_alternateImage = image; }

    // Runs once, when the button is first polished after its layout has been built: the own
    // flag on, the images taken from the layout, the default look.
    void awakeFromNib();
    void setButtonDefault();
    void setButtonHighlighted();

    // The backing layer drawn under the title: its colour and corner radius.
    bool wantsLayer() const { return m_wantsLayer; }
    void setWantsLayer(bool on);
    QColor layerBackgroundColor() const { return m_layerColor; }
    void setLayerBackgroundColor(const QColor &color);
    qreal layerCornerRadius() const { return m_layerCornerRadius; }
    void setLayerCornerRadius(qreal radius);
    // Whether a truncated title shows itself whole as a tool tip.
    bool expansionToolTips() const { return m_expansionToolTips; }

    static QColor colouredDefault();
    static QColor colouredHighlighted();

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook(bool highlighted);
    bool drawsOwnLook() const { return m_tag == kTagImage || m_tag == kTagColoured; }

    bool m_isEnabled = true;
    QIcon m_imgNormalState;
    QIcon m_imgSelectedState;
    QIcon m_alternateImage;
    int m_tag = 0;
    bool m_awake = false;
    bool m_wantsLayer = false;
    QColor m_layerColor;
    qreal m_layerCornerRadius = 0;
    bool m_expansionToolTips = false;
};
