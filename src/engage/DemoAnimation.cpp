#include "engage/DemoAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr int kFrames = 120;
}

DemoAnimation::DemoAnimation(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(sizeHint());
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % (kFrames + 30);
        update();
    });
    m_timer.start();
}

void DemoAnimation::resizeEvent(QResizeEvent *)
{
    rebuildPictures();
}

void DemoAnimation::rebuildPictures()
{
    m_sharp = QImage(size(), QImage::Format_RGB32);
    QPainter p(&m_sharp);
    p.fillRect(rect(), QColor(70, 120, 170));
    p.fillRect(QRect(0, height() * 2 / 3, width(), height()), QColor(80, 130, 60));
    for (int i = 0; i < 14; ++i) {
        const int x = (i * 53) % width();
        p.fillRect(QRect(x, height() / 3 + (i % 3) * 9, 10, height() / 3),
                   QColor(40 + i * 9, 60, 40));
        p.setBrush(QColor(230, 200 - i * 5, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(x + 5, height() / 3 + (i % 3) * 9), 12, 12);
    }
    p.setPen(QPen(QColor(250, 250, 250), 2));
    for (int y = 12; y < height(); y += 18)
        p.drawLine(0, y, width(), y + 6);
    p.end();
    // A cheap softening for the demonstration only: down and up again.
    m_soft =
        m_sharp.scaled(width() / 10, height() / 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void DemoAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, m_sharp);
    const int shown = std::min(m_frame, kFrames);
    QPainterPath path;
    const QPointF c(width() / 2.0, height() / 2.0);
    const qreal rx = width() * 0.32, ry = height() * 0.28;
    for (int i = 0; i <= shown; ++i) {
        const qreal t = 2 * M_PI * i / kFrames;
        const QPointF at(c.x() + rx * std::cos(t), c.y() + ry * std::sin(t));
        path.addEllipse(at, 26, 26);
    }
    p.save();
    p.setClipPath(path.simplified());
    p.drawImage(0, 0, m_soft);
    p.restore();
    const qreal t = 2 * M_PI * shown / kFrames;
    const QPointF brush(c.x() + rx * std::cos(t), c.y() + ry * std::sin(t));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(brush, 27, 27);
    p.setPen(QPen(QColor(0, 255, 0), 1.5));
    p.drawEllipse(brush, 25, 25);
}
