#pragma once

#include <QColorSpace>
#include <QImage>
#include <QSize>

// The result of a PNG, GIF or BMP export of a turned photo, which its encoder reads turned from
// the whole picture: an opaque one is held in three bytes a pixel, each band put there as soon as
// it is composed, instead of four in the composition's form.
class UprightResult
{
public:
    // Whether a result of this form is held so.
    static bool holds(QImage::Format resultFormat) { return resultFormat == QImage::Format_RGB32; }
    // Its rows come in bands (BandWriter::kBandHeight rows): one strip a band.
    static int strips(QSize stored);

    // Throws std::bad_alloc when the picture cannot be held.
    void allocate(QSize stored, const QColorSpace &colorSpace);
    // Rows [first, first + count) of the result, in the composition's RGB32 form.
    void store(int first, int count, const uchar *const *rows);
    QImage take()
    {
        m_bits = nullptr;
        return std::move(m_image);
    }

private:
    QImage m_image;
    uchar *m_bits = nullptr; // taken once: bits() on every thread would race on the detach check
    qsizetype m_stride = 0;
};
