#pragma once

#include <QImage>
#include <QWidget>

// Shows one image: stretched over the view's rectangle, or scaled to fill it while
// keeping its aspect ratio and cropping the overflow.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum class Scaling
    {
        Stretch,
        ScaleToFill
    };

    explicit ImageView(QWidget *parent = nullptr, Scaling scaling = Scaling::Stretch);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    // Darkening laid over the image (0 none, 1 black).
    void setShade(qreal shade);

Q_SIGNALS:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    Scaling m_scaling;
    qreal m_shade = 0;
};
