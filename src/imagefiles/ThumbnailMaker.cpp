/*
 * Shrinks a picture by averaging blocks of pixels while its rows arrive, so the whole picture need
 * not be in memory. Each row is added to per-column sums; when the next row belongs to another
 * thumbnail row, the averages are written and the sums cleared. Rows must come from top to bottom,
 * once each, because a counter alone decides where they land.
 */
#include "imagefiles/ThumbnailMaker.h"

#include <algorithm>

ThumbnailMaker::ThumbnailMaker(QSize size, QImage::Format format) : m_size(size)
{
    if (size.isEmpty())
        return;
    // Never larger than the picture itself.
    const QSize small =
        size.width() <= kLongestSide && size.height() <= kLongestSide
            ? size
            : size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    m_thumbnail = QImage(small, format == QImage::Format_ARGB32_Premultiplied
                                    ? QImage::Format_ARGB32_Premultiplied
                                    : QImage::Format_RGB32);
    m_column.resize(size_t(size.width()));
    // With 10 pixels onto 4, columns 0 .. 9 go to 0 0 0 1 1 2 2 2 3 3. The 64-bit product keeps
    // wide pictures from overflowing.
    for (int x = 0; x < size.width(); ++x)
        m_column[size_t(x)] = int(int64_t(x) * small.width() / size.width());
    m_sums.assign(size_t(small.width()) * 4, 0);
}

void ThumbnailMaker::addRow(const QRgb *row)
{
    if (m_thumbnail.isNull() || m_nextRow >= m_size.height())
        return;
    for (int x = 0; x < m_size.width(); ++x) {
        uint64_t *sum = m_sums.data() + size_t(m_column[size_t(x)]) * 4;
        const QRgb px = row[x];
        sum[0] += qRed(px);
        sum[1] += qGreen(px);
        sum[2] += qBlue(px);
        sum[3] += qAlpha(px);
    }
    ++m_rowsInBlock;
    const int small = m_thumbnail.height();
    const int target = int(int64_t(m_nextRow) * small / m_size.height());
    ++m_nextRow;
    // The picture's last row closes its block too, as no later row would do it.
    const bool blockEnds =
        m_nextRow == m_size.height() || int(int64_t(m_nextRow) * small / m_size.height()) != target;
    if (!blockEnds)
        return;
    auto *out = reinterpret_cast<QRgb *>(m_thumbnail.scanLine(target));
    for (int i = 0; i < m_thumbnail.width(); ++i) {
        // Rounding up inverts the column map: for 10 onto 4 the blocks start at 0, 3, 5 and 8, so
        // the count matches the pixels summed.
        const int x0 =
            int((int64_t(i) * m_size.width() + m_thumbnail.width() - 1) / m_thumbnail.width());
        const int x1 =
            int((int64_t(i + 1) * m_size.width() + m_thumbnail.width() - 1) / m_thumbnail.width());
        const uint64_t count = uint64_t(std::max(1, x1 - x0)) * uint64_t(m_rowsInBlock);
        uint64_t *sum = m_sums.data() + size_t(i) * 4;
        // Half the count is added to round to nearest: a total of 5 over 2 pixels gives 3.
        const auto average = [count](uint64_t total) { return int((total + count / 2) / count); };
        out[i] = qRgba(average(sum[0]), average(sum[1]), average(sum[2]),
                       m_thumbnail.format() == QImage::Format_RGB32 ? 255 : average(sum[3]));
        std::fill(sum, sum + 4, 0);
    }
    m_rowsInBlock = 0;
}

void ThumbnailMaker::addRows(const QImage &band)
{
    // Rows in these two formats are read in place. Others are converted 64 rows at a time, which
    // keeps the converted copy small.
    const bool direct = band.format() == QImage::Format_RGB32 ||
                        band.format() == QImage::Format_ARGB32_Premultiplied;
    constexpr int kChunk = 64;
    for (int y = 0; y < band.height(); y += kChunk) {
        const int rows = std::min(kChunk, band.height() - y);
        const QImage part = direct ? band
                                   : band.copy(0, y, band.width(), rows)
                                         .convertToFormat(band.hasAlphaChannel()
                                                              ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
        for (int i = 0; i < rows; ++i)
            addRow(reinterpret_cast<const QRgb *>(part.constScanLine(direct ? y + i : i)));
    }
}

QImage ThumbnailMaker::of(const QImage &image)
{
    if (image.isNull())
        return {};
    ThumbnailMaker maker(image.size(), image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    maker.addRows(image);
    return maker.thumbnail();
}
