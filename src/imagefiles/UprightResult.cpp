/*
 * Holds a picture as packed three-byte RGB rows; allocate() must run before store(), which writes
 * through the pointer and stride cached there.
 */
#include "imagefiles/UprightResult.h"

#include "imagefiles/BandWriter.h"

#include <algorithm>
#include <new>

int UprightResult::strips(QSize stored)
{
    // Rounds up so that a partial last band counts as a strip: with bands of 64 rows, say, 100
    // rows make 2.
    return (stored.height() + BandWriter::kBandHeight - 1) / BandWriter::kBandHeight;
}

void UprightResult::allocate(QSize stored, const QColorSpace &colorSpace)
{
    m_image = QImage(stored, QImage::Format_RGB888);
    if (m_image.isNull())
        throw std::bad_alloc();
    m_image.setColorSpace(colorSpace);
    m_bits = m_image.bits();
    m_stride = m_image.bytesPerLine();
}

void UprightResult::store(int first, int count, const uchar *const *rows)
{
    // Rows of different strips come from several threads: each writes its own.
    const int width = m_image.width();
    // A last band may reach past the picture, so rows beyond its height are ignored.
    const int end = std::min(m_image.height(), first + count);
    for (int y = first; y < end; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(rows[y - first]);
        // The stride can exceed three bytes times the width, as QImage pads rows to four bytes: 5
        // pixels take 15 bytes in a row of 16.
        uchar *to = m_bits + qsizetype(y) * m_stride;
        for (int x = 0; x < width; ++x, to += 3) {
            to[0] = uchar(qRed(from[x]));
            to[1] = uchar(qGreen(from[x]));
            to[2] = uchar(qBlue(from[x]));
        }
    }
}
