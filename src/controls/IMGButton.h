#pragma once

#include <QAbstractButton>
#include <QString>

// A toggle button drawn from named images per state (off, on or pressed, mouse over),
// with an optional title drawn over the image.
class IMGButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit IMGButton(QWidget *parent = nullptr);

    void setImgOffState_En(const QString &imageName);
    void setImgOnState_En(const QString &imageName);
    void setImgMouseHover(const QString &imageName);
    QString imgOffState() const { return m_off; }
    QString imgOnState() const { return m_on; }
    QString imgMouseHover() const { return m_hover; }

    // The image name the button draws now.
    QString currentImageName() const;
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_off, m_on, m_hover;
    bool m_hovered = false;
};
