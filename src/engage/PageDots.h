#pragma once

#include <QWidget>
#include <functional>

// A row of page indicators. A click on a dot selects its page and tells the delegate; each dot
// is drawn by the drawing block with its rectangle and whether it is the selected or the
// pressed (highlighted) one.
class PageDots : public QWidget
{
    Q_OBJECT
public:
    using DrawingBlock =
        std::function<void(QPainter &painter, const QRectF &rect, bool selected, bool highlighted)>;
    using Delegate = std::function<void(PageDots *control, qint64 index)>;

    explicit PageDots(QWidget *parent = nullptr);

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    qreal indicatorDiameter() const { return m_diameter; }
    void setIndicatorDiameter(qreal diameter);
    qreal indicatorMargin() const { return m_margin; }
    void setIndicatorMargin(qreal margin);
    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    void setDrawingBlock(DrawingBlock block);

    // The dots side by side, `indicatorMargin` apart: n × diameter + (n − 1) × margin wide.
    QSize sizeHint() const override;
    QRectF rectForPage(int page) const;
    int pageAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Delegate m_delegate;
    DrawingBlock m_block;
    qreal m_diameter = 10.0;
    qreal m_margin = 5.0;
    int m_pages = 0;
    int m_current = 0;
    int m_pressed = -1;
};
