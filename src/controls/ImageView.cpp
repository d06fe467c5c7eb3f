/*
 * Paints a checkerboard, an image and a darkening in that order, the first and last being
 * optional. The setters store a value and request a repaint; the geometry is worked out anew in
 * paintEvent, so a resize needs no extra handling.
 */
#include "controls/ImageView.h"

#include <QPainter>
#include <QPixmap>

ImageView::ImageView(QWidget *parent, Scaling scaling) : QWidget(parent), m_scaling(scaling)
{
    // Mouse events go to whatever lies beneath the view.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
    Q_EMIT imageChanged();
}

void ImageView::setShade(qreal shade)
{
    m_shade = shade;
    update();
}

void ImageView::setShowsTransparencyPattern(bool on)
{
    m_transparencyPattern = on;
    update();
}

QColor ImageView::patternDark()
{
    return QColor(46, 46, 52);
}

QColor ImageView::patternLight()
{
    return QColor(70, 70, 78);
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QRectF target = rect();
        if (m_scaling == Scaling::ScaleToFill) {
            // A 100 by 50 image in an 80 by 80 view grows to 160 by 80 and starts at x = -40, so
            // 40 points are cut off on each side.
            QSizeF s = m_image.size();
            s.scale(size(), Qt::KeepAspectRatioByExpanding);
            target = QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                            s.height());
        }
        if (m_transparencyPattern && m_image.hasAlphaChannel()) {
            // Squares counted from the image's corner, so they stay put under it.
            static const QPixmap tile = [] {
                QPixmap t(2 * kPatternSquare, 2 * kPatternSquare);
                t.fill(patternDark());
                QPainter tp(&t);
                tp.fillRect(kPatternSquare, 0, kPatternSquare, kPatternSquare, patternLight());
                tp.fillRect(0, kPatternSquare, kPatternSquare, kPatternSquare, patternLight());
                return t;
            }();
            p.save();
            p.setBrushOrigin(target.topLeft());
            p.fillRect(target.intersected(rect()), QBrush(tile));
            p.restore();
        }
        p.drawImage(target, m_image);
    }
    // Applies without an image too; a shade of 0.5 gives an alpha of 127.
    if (m_shade > 0)
        p.fillRect(rect(), QColor(0, 0, 0, int(m_shade * 255)));
}
