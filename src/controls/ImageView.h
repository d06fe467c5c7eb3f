#pragma once

#include <QColor>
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
    // A dark checkerboard beneath images that have transparent parts, so they show as such.
    bool showsTransparencyPattern() const { return m_transparencyPattern; }
    void setShowsTransparencyPattern(bool on);
    // The two squares of that checkerboard and their side in points.
    static QColor patternDark();
    static QColor patternLight();
    static constexpr int kPatternSquare = 8;

Q_SIGNALS:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    Scaling m_scaling;
    qreal m_shade = 0;
    bool m_transparencyPattern = false;
};
