/*
 * Steps through the DemoFrames pictures with a single-shot timer that is started again after each
 * step, as frames last different times. Showing the widget makes the frames if needed and starts
 * the timer; hiding stops it but keeps the frame index, so the next showing resumes there unless
 * the pixel ratio has changed.
 */
#include "engage/DemoAnimation.h"

#include <QPainter>
#include <cmath>

DemoAnimation::DemoAnimation(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgGifDemo"));
    setFixedSize(kSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DemoAnimation::advance);
}

void DemoAnimation::ensureFrames()
{
    // Rounded up: a ratio of 1.25 renders at 2, and painting scales the frame down.
    const qreal ratio = std::ceil(devicePixelRatioF());
    if (m_frames && m_shown.devicePixelRatio() == ratio)
        return;
    m_frames = std::make_unique<DemoFrames>(kSize, ratio);
    m_frame = 0;
    m_shown = m_frames->frame(0);
}

void DemoAnimation::showEvent(QShowEvent *)
{
    ensureFrames();
    m_timer.start(m_frames->info(m_frame).durationMs);
}

void DemoAnimation::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void DemoAnimation::advance()
{
    m_frame = (m_frame + 1) % m_frames->frameCount();
    m_shown = m_frames->frame(m_frame);
    update();
    m_timer.start(m_frames->info(m_frame).durationMs);
}

void DemoAnimation::paintEvent(QPaintEvent *)
{
    ensureFrames();
    QPainter p(this);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(kSize)), m_shown);
}
