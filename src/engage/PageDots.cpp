/*
 * Draws a row of dots and turns clicks into page changes. Painting and hit testing share
 * rectForPage(), so both agree on where a dot is. A press only marks a dot; the release on that
 * same dot selects its page and then calls the delegate.
 */
#include "engage/PageDots.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

PageDots::PageDots(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void PageDots::setIndicatorDiameter(qreal diameter)
{
    m_diameter = diameter;
    updateGeometry();
    update();
}

void PageDots::setIndicatorMargin(qreal margin)
{
    m_margin = margin;
    updateGeometry();
    update();
}

void PageDots::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    // The inner max keeps the upper bound at 0 for an empty row, since std::clamp needs low <=
    // high. With page 4 selected, a cut to 3 pages selects page 2.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    updateGeometry();
    update();
}

void PageDots::setCurrentPage(int page)
{
    // The delegate is not called from here, so code can move the dots without it passing for a
    // click.
    if (page < 0 || page >= m_pages || page == m_current)
        return;
    m_current = page;
    update();
}

void PageDots::setDrawingBlock(DrawingBlock block)
{
    m_block = std::move(block);
    update();
}

QSize PageDots::sizeHint() const
{
    if (m_pages == 0)
        return {0, 0};
    // Three dots of 10 with a margin of 5 take 3 * 10 + 2 * 5 = 40.
    const qreal width = m_pages * m_diameter + (m_pages - 1) * m_margin;
    return {int(std::ceil(width)), int(std::ceil(m_diameter))};
}

QRectF PageDots::rectForPage(int page) const
{
    return {page * (m_diameter + m_margin), 0.0, m_diameter, m_diameter};
}

int PageDots::pageAt(QPointF point) const
{
    for (int page = 0; page < m_pages; ++page)
        if (rectForPage(page).contains(point))
            return page;
    return -1;
}

void PageDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int page = 0; page < m_pages; ++page) {
        const QRectF rect = rectForPage(page);
        const bool selected = page == m_current;
        const bool highlighted = page == m_pressed;
        painter.save();
        if (m_block) {
            m_block(painter, rect, selected, highlighted);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(selected ? palette().windowText() : palette().mid());
            painter.drawEllipse(rect);
        }
        painter.restore();
    }
}

void PageDots::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? pageAt(event->position()) : -1;
    update();
}

void PageDots::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    update();
    // Moving off the dot before letting go cancels the click.
    if (event->button() != Qt::LeftButton || pressed < 0 || pageAt(event->position()) != pressed)
        return;
    setCurrentPage(pressed);
    // The delegate also hears a click on the page that is already current.
    if (m_delegate)
        m_delegate(this, pressed);
}
