/*
 * Traces the line where the mask's coverage crosses one half and paints it over the canvas. A new
 * mask is only stored and marked as due; the next paint has it traced once and keeps the segments.
 * They stay in picture points, and the canvas's current position and scale are applied while
 * painting, so zooming needs a repaint but no new tracing. The canvas's geometry signal and its
 * move and resize events keep this widget's frame equal to the canvas's.
 */
#include "screen/MaskOutline.h"

#include "paint/AKPaintView.h"

#include <QEvent>
#include <QPainter>
#include <vector>

namespace {

// Lies between two whole numbers, so no sample can equal it: 127 is outside, 128 is inside.
constexpr double kHalf = 127.5;

// Where the half-coverage line crosses between two samples `a` and `b` (on opposite sides).
double crossing(int a, int b)
{
    // The share of the way from a to b: 100 and 200 give 27.5 / 100 = 0.275. Samples on opposite
    // sides always differ, so the divisor is not zero.
    return (kHalf - a) / double(b - a);
}

} // namespace

MaskOutline::MaskOutline(AKPaintView *canvas, QWidget *parent) : QWidget(parent), m_canvas(canvas)
{
    setObjectName(QStringLiteral("maskOutline"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    canvas->installEventFilter(this);
    connect(canvas, &AKPaintView::viewGeometryChanged, this, &MaskOutline::followCanvas);
    // Takes the first frame now, as the canvas may send no event until it next moves.
    followCanvas();
}

void MaskOutline::setMask(const QImage &mask)
{
    // Copies that share their pixels have the same key, so setting the same mask again costs
    // nothing. Equal pixels in another buffer count as a new mask.
    if (mask.cacheKey() == m_mask.cacheKey())
        return;
    m_mask = mask;
    m_segmentsDue = true;
    update();
}

const QList<QLineF> &MaskOutline::segments()
{
    if (m_segmentsDue) {
        m_segments = contour(m_mask);
        m_segmentsDue = false;
    }
    return m_segments;
}

// Looks at each square of four neighbouring pixel centres and adds no, one or two segments for it.
// The segments are not joined into paths.
QList<QLineF> MaskOutline::contour(const QImage &mask)
{
    QList<QLineF> lines;
    if (mask.width() < 2 || mask.height() < 2)
        return lines;
    // In this format each scan line is a row of QRgb, which the cast below relies on.
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    std::vector<int> upper(static_cast<std::size_t>(w)), lower(static_cast<std::size_t>(w));
    auto greens = [&](int y, std::vector<int> &row) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            row[std::size_t(x)] = qGreen(line[x]);
    };
    // Row 0 goes into the lower buffer because the loop begins by swapping; from then on each row
    // is read once.
    greens(0, lower);
    // Marching squares over the cells between pixel centres; a pixel's centre is at +0.5.
    for (int y = 0; y + 1 < h; ++y) {
        std::swap(upper, lower);
        greens(y + 1, lower);
        const double top = y + 0.5, bottom = y + 1.5;
        for (int x = 0; x + 1 < w; ++x) {
            // The corners run clockwise from the top left: a, b, c, d. They become bits 1, 2, 4
            // and 8 of the index.
            const int a = upper[std::size_t(x)], b = upper[std::size_t(x) + 1];
            const int d = lower[std::size_t(x)], c = lower[std::size_t(x) + 1];
            const int index = int(a > kHalf) | (int(b > kHalf) << 1) | (int(c > kHalf) << 2) |
                              (int(d > kHalf) << 3);
            if (index == 0 || index == 15)
                continue;
            const double left = x + 0.5, right = x + 1.5;
            // These are lambdas so that a crossing is computed only on a side whose ends differ;
            // elsewhere the divisor could be zero. With a = 255 and the rest 0 in the first cell,
            // T is (1.0, 0.5) and L is (0.5, 1.0).
            const auto T = [&] { return QPointF(left + crossing(a, b), top); };
            const auto R = [&] { return QPointF(right, top + crossing(b, c)); };
            const auto B = [&] { return QPointF(left + crossing(d, c), bottom); };
            const auto L = [&] { return QPointF(left, top + crossing(a, d)); };
            // Two opposite corners inside: the cell's centre decides whether they connect.
            const bool centreInside = (a + b + c + d) / 4.0 > kHalf;
            switch (index) {
            // An index and its complement to 15 share a line, since swapping inside and outside
            // does not move the edge.
            case 1:
            case 14:
                lines << QLineF(L(), T());
                break;
            case 2:
            case 13:
                lines << QLineF(T(), R());
                break;
            case 3:
            case 12:
                lines << QLineF(L(), R());
                break;
            case 4:
            case 11:
                lines << QLineF(R(), B());
                break;
            case 6:
            case 9:
                lines << QLineF(T(), B());
                break;
            case 7:
            case 8:
                lines << QLineF(L(), B());
                break;
            case 5:
                // Here a and c are inside. If they connect, the lines cut off b and d; if not, a
                // and c. With 255 for both and 10 for the others the mean is 132.5, so they
                // connect.
                if (centreInside)
                    lines << QLineF(T(), R()) << QLineF(B(), L());
                else
                    lines << QLineF(L(), T()) << QLineF(R(), B());
                break;
            case 10:
                if (centreInside)
                    lines << QLineF(L(), T()) << QLineF(R(), B());
                else
                    lines << QLineF(T(), R()) << QLineF(B(), L());
                break;
            default:
                break;
            }
        }
    }
    return lines;
}

bool MaskOutline::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: other events come while the canvas is being destroyed, when the typed
    // pointer to it may no longer be read.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == m_canvas)
        followCanvas();
    return QWidget::eventFilter(watched, event);
}

// The canvas's frame is in its parent's coordinates, so both widgets need the same parent for the
// outline to lie on the canvas.
void MaskOutline::followCanvas()
{
    if (!m_canvas)
        return;
    // The canvas may be hidden (the pointer is away); its frame is still the photo's.
    setGeometry(m_canvas->geometry());
    update();
}

void MaskOutline::paintEvent(QPaintEvent *)
{
    if (!m_canvas || m_mask.isNull())
        return;
    const QList<QLineF> &lines = segments();
    if (lines.isEmpty())
        return;
    // Picture points to the canvas's (and so this widget's) points.
    const QRectF shown = m_canvas->shownRect();
    const double scale = m_canvas->viewScale();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving before scaling maps a point p to the top left plus p times the scale: with (40, 20)
    // and 0.5, (100, 60) lands on (90, 50).
    painter.translate(shown.topLeft());
    painter.scale(scale, scale);
    QPen border(borderColor(), 3.0);
    // A cosmetic pen keeps its width on screen whatever the scale.
    border.setCosmetic(true);
    painter.setPen(border);
    painter.drawLines(lines);
    // The core is drawn after the whole border, so no segment's border covers a neighbour's core
    // at a joint.
    QPen core(coreColor(), 1.0);
    core.setCosmetic(true);
    painter.setPen(core);
    painter.drawLines(lines);
}
