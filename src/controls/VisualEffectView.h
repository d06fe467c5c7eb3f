#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QWidget>

// A dark translucent material laid behind content. Blending behind the window, it replaces what
// the window drew beneath it, so where a compositor shows the window's transparency the desktop
// shows through (blurred where the compositor offers that); where none runs it draws the same
// material opaque.
class VisualEffectView : public QWidget
{
    Q_OBJECT
public:
    enum class Material
    {
        Dark
    };
    enum class BlendingMode
    {
        BehindWindow,
        WithinWindow
    };

    explicit VisualEffectView(QWidget *parent = nullptr);

    Material material() const { return m_material; }
    void setMaterial(Material material);
    BlendingMode blendingMode() const { return m_blendingMode; }
    void setBlendingMode(BlendingMode mode);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    // Width and height follow the parent's size changes, the position stays.
    bool resizesWithSuperview() const { return m_resizesWithSuperview; }
    void setResizesWithSuperview(bool on);

    // Whether the material is drawn see-through now.
    bool drawsTranslucent() const;
    // The material's colours from top to bottom; opaque when not translucent.
    static QColor materialTop(Material material, bool translucent);
    static QColor materialBottom(Material material, bool translucent);

    // A frame given bottom-up (the origin at the lower left of a parent of that height) as a
    // widget geometry.
    static QRectF fromBottomUp(const QRectF &frame, qreal parentHeight);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void watchParent();

    Material m_material = Material::Dark;
    BlendingMode m_blendingMode = BlendingMode::BehindWindow;
    qreal m_cornerRadius = 0;
    bool m_resizesWithSuperview = false;
    QWidget *m_watched = nullptr;
    QSize m_parentSize;
};
