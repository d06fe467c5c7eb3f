#include "imagefiles/CmykTiffDecoder.h"

#include "imagefiles/ColourTransform.h"

#include <cstring>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace CmykTiffDecoder {

namespace {

// libtiff reading the bytes in memory, never a path.
struct Memory
{
    const QByteArray *bytes = nullptr;
    toff_t at = 0;
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *m = static_cast<Memory *>(handle);
    const toff_t left = toff_t(m->bytes->size()) > m->at ? toff_t(m->bytes->size()) - m->at : 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), left));
    std::memcpy(buffer, m->bytes->constData() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *m = static_cast<Memory *>(handle);
    const toff_t base = whence == SEEK_CUR   ? m->at
                        : whence == SEEK_END ? toff_t(m->bytes->size())
                                             : 0;
    m->at = base + offset;
    return m->at;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<Memory *>(handle)->bytes->size());
}

struct TiffClose
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

std::unique_ptr<TIFF, TiffClose> open(Memory &memory)
{
    return std::unique_ptr<TIFF, TiffClose>(TIFFClientOpen("photo", "rm", &memory, readProc,
                                                           writeProc, seekProc, closeProc, sizeProc,
                                                           nullptr, nullptr));
}

bool isPlainCmyk(TIFF *tif)
{
    uint16_t photometric = 0, samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG,
             inks = INKSET_CMYK;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    return photometric == PHOTOMETRIC_SEPARATED && samples == 4 && bits == 8 &&
           planar == PLANARCONFIG_CONTIG && inks == INKSET_CMYK && !TIFFIsTiled(tif);
}

} // namespace

bool takes(const QByteArray &tiff)
{
    Memory memory{&tiff, 0};
    const auto tif = open(memory);
    return tif && isPlainCmyk(tif.get());
}

QImage decode(const QByteArray &tiff, const QByteArray &icc, QStringList *warnings,
              QString *problem)
{
    Memory memory{&tiff, 0};
    const auto tif = open(memory);
    if (!tif || !isPlainCmyk(tif.get())) {
        *problem = QStringLiteral("its CMYK layout is not one read here");
        return {};
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull() || width == 0 || height == 0 ||
        TIFFScanlineSize(tif.get()) < tmsize_t(width) * 4) {
        *problem = width && height ? QStringLiteral("not enough memory")
                                   : QStringLiteral("it states no pixel size");
        return {};
    }
    std::vector<uchar> row(size_t(TIFFScanlineSize(tif.get())));
    const std::optional<ColourTransform::CmykRows> rows =
        ColourTransform::CmykRows::make(icc, false);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0) {
            *problem = QStringLiteral("row %1 of %2 cannot be read").arg(y + 1).arg(height);
            return {};
        }
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        if (rows)
            rows->convert(row.data(), out, int(width));
        else
            ColourTransform::plainCmykRow(row.data(), out, int(width), false);
    }
    if (!rows)
        *warnings << ColourTransform::unmanagedCmykWarning(icc);
    return image;
}

} // namespace CmykTiffDecoder
