#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// A toggle button drawn entirely from named three-part images (start cap, middle fill, end cap)
// chosen by its state (off or on), whether it is enabled and whether the mouse is held on it, with
// the title on top in a size fitted to the button. A press disables it; a release inside sends
// `clicked` and then flips the state, so a handler sees the state from before the click. Without
// an accessible name of its own it is named by its tool tip.
class IMGButton : public QAbstractButton
{
    Q_OBJECT
public:
    // Text attributes of a fitted title.
    struct TitleAttributes
    {
        QFont font;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool wordWrap = false;
        QColor color;
    };

    explicit IMGButton(QWidget *parent = nullptr);

    // Image names per state; an empty name leaves its part empty.
#define BV_IMGBUTTON_IMAGE(name, Name)                                                             \
    const QString &name() const                                                                    \
    {                                                                                              \
        return m_##name;                                                                           \
    }                                                                                              \
    void set##Name(const QString &imageName)                                                       \
    {                                                                                              \
        m_##name = imageName;                                                                      \
        update();                                                                                  \
    }
    BV_IMGBUTTON_IMAGE(imgOnState_St, ImgOnState_St)
    BV_IMGBUTTON_IMAGE(imgOnState_Md, ImgOnState_Md)
    BV_IMGBUTTON_IMAGE(imgOnState_En, ImgOnState_En)
    BV_IMGBUTTON_IMAGE(imgOnStateDwn_St, ImgOnStateDwn_St)
    BV_IMGBUTTON_IMAGE(imgOnStateDwn_Md, ImgOnStateDwn_Md)
    BV_IMGBUTTON_IMAGE(imgOnStateDwn_En, ImgOnStateDwn_En)
    BV_IMGBUTTON_IMAGE(imgOnStateDis_St, ImgOnStateDis_St)
    BV_IMGBUTTON_IMAGE(imgOnStateDis_Md, ImgOnStateDis_Md)
    BV_IMGBUTTON_IMAGE(imgOnStateDis_En, ImgOnStateDis_En)
    BV_IMGBUTTON_IMAGE(imgOffState_St, ImgOffState_St)
    BV_IMGBUTTON_IMAGE(imgOffState_Md, ImgOffState_Md)
    BV_IMGBUTTON_IMAGE(imgOffState_En, ImgOffState_En)
    BV_IMGBUTTON_IMAGE(imgOffStateDwn_St, ImgOffStateDwn_St)
    BV_IMGBUTTON_IMAGE(imgOffStateDwn_Md, ImgOffStateDwn_Md)
    BV_IMGBUTTON_IMAGE(imgOffStateDwn_En, ImgOffStateDwn_En)
    BV_IMGBUTTON_IMAGE(imgOffStateDis_St, ImgOffStateDis_St)
    BV_IMGBUTTON_IMAGE(imgOffStateDis_Md, ImgOffStateDis_Md)
    BV_IMGBUTTON_IMAGE(imgOffStateDis_En, ImgOffStateDis_En)
    // End cap drawn over the button while the mouse is over it in the off state.
    BV_IMGBUTTON_IMAGE(imgMouseHover, ImgMouseHover)
#undef BV_IMGBUTTON_IMAGE

    // All eighteen names in the order on, on pressed, on disabled, off, off pressed, off
    // disabled (start, middle, end each); clears `isMouseDown`.
    void setButtonImages(const QString &imgOnState_St, const QString &imgOnState_Md,
                         const QString &imgOnState_En, const QString &imgOnStateDwn_St,
                         const QString &imgOnStateDwn_Md, const QString &imgOnStateDwn_En,
                         const QString &imgOnStateDis_St, const QString &imgOnStateDis_Md,
                         const QString &imgOnStateDis_En, const QString &imgOffState_St,
                         const QString &imgOffState_Md, const QString &imgOffState_En,
                         const QString &imgOffStateDwn_St, const QString &imgOffStateDwn_Md,
                         const QString &imgOffStateDwn_En, const QString &imgOffStateDis_St,
                         const QString &imgOffStateDis_Md, const QString &imgOffStateDis_En);
    // The same nine names for both states.
    void setButtonsImages(const QString &imgState_St, const QString &imgState_Md,
                          const QString &imgState_En, const QString &imgStateDwn_St,
                          const QString &imgStateDwn_Md, const QString &imgStateDwn_En,
                          const QString &imgStateDis_St, const QString &imgStateDis_Md,
                          const QString &imgStateDis_En);

    // Title colours per state.
    QColor colorOnState() const
    {
        return m_colorOnState;
    }
    void setColorOnState(const QColor &c)
    {
        m_colorOnState = c;
        update();
    }
    QColor colorOnStateDis() const
    {
        return m_colorOnStateDis;
    }
    void setColorOnStateDis(const QColor &c)
    {
        m_colorOnStateDis = c;
        update();
    }
    QColor colorOffState() const
    {
        return m_colorOffState;
    }
    void setColorOffState(const QColor &c)
    {
        m_colorOffState = c;
        update();
    }
    QColor colorOffStateDis() const
    {
        return m_colorOffStateDis;
    }
    void setColorOffStateDis(const QColor &c)
    {
        m_colorOffStateDis = c;
        update();
    }
    // The colour chosen by the last draw.
    QColor colorText() const
    {
        return m_colorText;
    }

    // Insets of the title area: one line, and top and bottom for two lines.
    int marginLeft() const
    {
        return m_marginLeft;
    }
    void setMarginLeft(int v)
    {
        m_marginLeft = v;
        update();
    }
    int marginRight() const
    {
        return m_marginRight;
    }
    void setMarginRight(int v)
    {
        m_marginRight = v;
        update();
    }
    int marginTop() const
    {
        return m_marginTop;
    }
    void setMarginTop(int v)
    {
        m_marginTop = v;
        update();
    }
    int marginBottom() const
    {
        return m_marginBottom;
    }
    void setMarginBottom(int v)
    {
        m_marginBottom = v;
        update();
    }
    int marginTopML() const
    {
        return m_marginTopML;
    }
    void setMarginTopML(int v)
    {
        m_marginTopML = v;
        update();
    }
    int marginBottomML() const
    {
        return m_marginBottomML;
    }
    void setMarginBottomML(int v)
    {
        m_marginBottomML = v;
        update();
    }

    bool isMultiLine() const
    {
        return m_isMultiLine;
    }
    void setIsMultiLine(bool on)
    {
        m_isMultiLine = on;
    }
    QString multiLineStr() const
    {
        return m_multiLineStr;
    }
    void setMultiLineStr(const QString &separator)
    {
        m_multiLineStr = separator;
        update();
    }
    // Enable the button again as soon as a completed click has been handled.
    bool enableImmediately() const
    {
        return m_enableImmediately;
    }
    void setEnableImmediately(bool on)
    {
        m_enableImmediately = on;
    }
    bool makeBoldFont() const
    {
        return m_makeBoldFont;
    }
    void setMakeBoldFont(bool on)
    {
        m_makeBoldFont = on;
        update();
    }

    bool isMouseDown() const
    {
        return m_isMouseDown;
    }
    bool isMouseHover() const
    {
        return m_isMouseHover;
    }

    // What the last draw used: the three image names, the title as given and as split, the
    // fitted attributes, measured sizes and text rectangles.
    QString pattern_St() const
    {
        return m_pattern_St;
    }
    QString pattern_Mdl() const
    {
        return m_pattern_Mdl;
    }
    QString pattern_En() const
    {
        return m_pattern_En;
    }
    QString oTitle() const
    {
        return m_oTitle;
    }
    QString mTitle() const
    {
        return m_mTitle;
    }
    const std::optional<TitleAttributes> &dictNoM() const
    {
        return m_dictNoM;
    }
    const std::optional<TitleAttributes> &dictM() const
    {
        return m_dictM;
    }
    QSizeF sizeNoM() const
    {
        return m_sizeNoM;
    }
    QSizeF sizeM() const
    {
        return m_sizeM;
    }
    QRectF rectText() const
    {
        return m_rectText;
    }
    QRectF rectTextNoM() const
    {
        return m_rectTextNoM;
    }
    QRectF rectTextM() const
    {
        return m_rectTextM;
    }
    // Whether the last draw put the title on two lines.
    bool drewTwoLines() const
    {
        return m_drewTwoLines;
    }

    // Fits the title (`mTitle`) to rect on one line or on two, storing attributes, size and
    // text rectangle of that kind.
    void getAttributesForRect(const QRectF &rect, bool multi);
    // Single-size fitting of the button's title for a size; the drawing does not use it.
    TitleAttributes getAttributesForRect(const QSizeF &size);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // Sends the action, then flips the state.
    void completeClick();
    void chooseImagesAndColour();

    QString m_imgOnState_St, m_imgOnState_Md, m_imgOnState_En;
    QString m_imgOnStateDwn_St, m_imgOnStateDwn_Md, m_imgOnStateDwn_En;
    QString m_imgOnStateDis_St, m_imgOnStateDis_Md, m_imgOnStateDis_En;
    QString m_imgOffState_St, m_imgOffState_Md, m_imgOffState_En;
    QString m_imgOffStateDwn_St, m_imgOffStateDwn_Md, m_imgOffStateDwn_En;
    QString m_imgOffStateDis_St, m_imgOffStateDis_Md, m_imgOffStateDis_En;
    QString m_imgMouseHover;
    QString m_pattern_St, m_pattern_Mdl, m_pattern_En;

    QColor m_colorOnState = Qt::white;
    QColor m_colorOnStateDis = QColor::fromRgbF(96 / 255.0f, 96 / 255.0f, 96 / 255.0f, 1.0f);
    QColor m_colorOffState = Qt::white;
    QColor m_colorOffStateDis = QColor::fromRgbF(96 / 255.0f, 96 / 255.0f, 96 / 255.0f, 1.0f);
    QColor m_colorText;

    int m_marginLeft = 5, m_marginRight = 5, m_marginTop = 5, m_marginBottom = 5;
    int m_marginTopML = 2, m_marginBottomML = 2;
    bool m_isMultiLine = false;
    QString m_multiLineStr = QStringLiteral(" ");
    QString m_oTitle, m_mTitle;
    std::optional<TitleAttributes> m_dictNoM, m_dictM;
    QSizeF m_sizeNoM, m_sizeM;
    QRectF m_rectText, m_rectTextNoM, m_rectTextM;
    bool m_enableImmediately = true;
    bool m_makeBoldFont = false;
    bool m_isMouseDown = false;
    bool m_isMouseHover = false;
    bool m_keyDown = false;
    bool m_drewTwoLines = false;
};
