/*
 * Shrinks a picture by averaging blocks of pixels while its rows stream past. The constructor
 * fixes the thumbnail's size and column bounds; addRow() adds each row to running channel sums
 * and, at a block's last row, turns them into one thumbnail row. addRows() feeds it bands,
 * converted where needed. Rows carry no position, so they must come in order, without gaps.
 */
#include "imagefiles/ThumbnailMaker.h"

#include <algorithm>

ThumbnailMaker::ThumbnailMaker(QSize size, QImage::Format format) : m_size(size)
{
    // An empty size leaves the thumbnail null, which makes addRow() ignore its rows.
    if (size.isEmpty())
        return;
    // Never larger than the picture itself.
    const QSize small =
        size.width() <= kLongestSide && size.height() <= kLongestSide
            ? size
            : size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Rows with alpha, premultiplied or not (addRows() premultiplies them), average with it.
    m_thumbnail =
        QImage(small, QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha
                          ? QImage::Format_ARGB32_Premultiplied
                          : QImage::Format_RGB32);
    // Picture column x goes to thumbnail column x * small / width: the columns from
    // ceil(i * width / small) on go to column i.
    m_runStart.resize(size_t(small.width()) + 1);
    // Rounded up: at 400 columns to 160, column 1 starts at 3 (2.5 rounded up) and column 2 at 5,
    // so column 0 averages three pixels and column 1 two.
    for (int i = 0; i <= small.width(); ++i)
        m_runStart[size_t(i)] =
            int((int64_t(i) * size.width() + small.width() - 1) / small.width());
    m_sums.assign(size_t(small.width()) * 4, 0);
}

void ThumbnailMaker::addRow(const QRgb *row)
{
    if (m_thumbnail.isNull() || m_nextRow >= m_size.height())
        return;
    for (int i = 0; i < m_thumbnail.width(); ++i) {
        uint64_t *sum = m_sums.data() + size_t(i) * 4;
        // Two channels in the 16-bit halves of each of two words: 257 pixels of 255 fit.
        constexpr int kPixelsPerPass = 256;
        for (int x = m_runStart[size_t(i)]; x < m_runStart[size_t(i) + 1]; x += kPixelsPerPass) {
            const int end = std::min(x + kPixelsPerPass, m_runStart[size_t(i) + 1]);
            uint32_t blueRed = 0, greenAlpha = 0;
            for (int k = x; k < end; ++k) {
                blueRed += row[k] & 0x00FF00FFu;
                greenAlpha += (row[k] >> 8) & 0x00FF00FFu;
            }
            // The sums are kept in the order red, green, blue, alpha; red and alpha lie in the
            // upper halves.
            sum[0] += blueRed >> 16;
            sum[1] += greenAlpha & 0xFFFFu;
            sum[2] += blueRed & 0xFFFFu;
            sum[3] += greenAlpha >> 16;
        }
    }
    ++m_rowsInBlock;
    const int small = m_thumbnail.height();
    // With 300 rows to 120, rows 0 to 2 go to thumbnail row 0 and rows 3 and 4 to row 1; a block
    // ends when the next row would land elsewhere.
    const int target = int(int64_t(m_nextRow) * small / m_size.height());
    ++m_nextRow;
    const bool blockEnds =
        m_nextRow == m_size.height() || int(int64_t(m_nextRow) * small / m_size.height()) != target;
    if (!blockEnds)
        return;
    auto *out = reinterpret_cast<QRgb *>(m_thumbnail.scanLine(target));
    for (int i = 0; i < m_thumbnail.width(); ++i) {
        const int x0 = m_runStart[size_t(i)];
        const int x1 = m_runStart[size_t(i) + 1];
        const uint64_t count = uint64_t(std::max(1, x1 - x0)) * uint64_t(m_rowsInBlock);
        uint64_t *sum = m_sums.data() + size_t(i) * 4;
        // Adding half the count rounds to nearest: a total of 5 over 2 pixels gives 3.
        const auto average = [count](uint64_t total) { return int((total + count / 2) / count); };
        out[i] = qRgba(average(sum[0]), average(sum[1]), average(sum[2]),
                       m_thumbnail.format() == QImage::Format_RGB32 ? 255 : average(sum[3]));
        // Cleared here because the next block adds to the same sums.
        std::fill(sum, sum + 4, 0);
    }
    m_rowsInBlock = 0;
}

void ThumbnailMaker::addRows(const QImage &band)
{
    const bool direct = band.format() == QImage::Format_RGB32 ||
                        band.format() == QImage::Format_ARGB32_Premultiplied;
    constexpr int kChunk = 64;
    for (int y = 0; y < band.height(); y += kChunk) {
        const int rows = std::min(kChunk, band.height() - y);
        // Converting at most 64 rows at a time keeps the extra copy small. A converted part starts
        // at its own row 0, while a direct one is the whole band, read at y + i.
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
