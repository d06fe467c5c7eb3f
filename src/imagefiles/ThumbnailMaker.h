#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <vector>

// The small copy of a picture that becomes its new EXIF thumbnail (at most 160 x 160, aspect
// kept), made from the rows as they pass by, so a picture written band by band needs no
// full-size copy for it. Each thumbnail pixel is the average of the block of pixels it covers.
class ThumbnailMaker
{
public:
    static constexpr int kLongestSide = 160;

    // For a picture of `size` whose rows are RGB32 or ARGB32, premultiplied or not (`format`).
    ThumbnailMaker(QSize size, QImage::Format format);

    // The next row, top to bottom, `size.width()` pixels.
    void addRow(const QRgb *row);
    // The next rows of any format.
    void addRows(const QImage &band);
    // Complete once every row was added.
    bool isComplete() const { return m_nextRow == m_size.height(); }
    const QImage &thumbnail() const { return m_thumbnail; }

    // The thumbnail of a whole picture.
    static QImage of(const QImage &image);

private:
    QSize m_size;
    QImage m_thumbnail;
    std::vector<int> m_runStart; // first picture column of each thumbnail column, and the end
    std::vector<uint64_t> m_sums;
    int m_nextRow = 0;
    int m_rowsInBlock = 0;
};
