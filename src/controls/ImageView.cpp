#include "controls/ImageView.h"

#include <QPainter>

ImageView::ImageView(QWidget *parent, Scaling scaling) : QWidget(parent), m_scaling(scaling)
{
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

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_scaling == Scaling::Stretch) {
            p.drawImage(rect(), m_image);
        } else {
            QSizeF s = m_image.size();
            s.scale(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                                s.height());
            p.drawImage(target, m_image);
        }
    }
    if (m_shade > 0)
        p.fillRect(rect(), QColor(0, 0, 0, int(m_shade * 255)));
}
