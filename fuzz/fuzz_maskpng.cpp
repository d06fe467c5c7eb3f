// The mask PNG decoder, reached as a mask file reaches it (opened, admitted by the budget):
// any bytes give nothing, or the very green plane, in the very form, that Qt's reading of the
// same bytes gives; its reduction as it inflates takes every file the whole decode takes.
#include "FuzzSetup.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/PlainPngMask.h"

#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <zlib.h>

namespace {

// Every chunk's check value made right, so that mutations reach the inflater and the filters
// instead of stopping at the first check.
QByteArray withSoundChecks(QByteArray png)
{
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (length > quint32(png.size() - at - 12))
            break;
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef *>(png.constData() + at + 4), uInt(length + 4)));
        qToBigEndian<quint32>(crc, png.data() + at + 8 + length);
        at += 12 + qsizetype(length);
    }
    return png;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        withSoundChecks(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const std::shared_ptr<const ImageSource> source =
        ImageSource::fromBytes(bytes, QStringLiteral("fuzz"));
    if (!source || source->format() != RasterFormat::PNG ||
        !source
             ->admit(ImageLimits::maskPeakBytes(*source, source->storedSize()),
                     QStringLiteral("reading it as a mask"))
             .accepted)
        return 0;
    const QByteArray decoderBytes = source->decoderBytes().toByteArray();
    const std::optional<PlainPngMask::Decoded> plain = PlainPngMask::decode(decoderBytes);
    if (!plain)
        return 0;
    if (plain->green.format() != QImage::Format_Grayscale8 ||
        plain->green.size() != source->storedSize())
        __builtin_trap();
    const QImage qt = QImage::fromData(decoderBytes, "png");
    if (qt.isNull())
        __builtin_trap(); // a file the plain decoder takes is one Qt reads
    if (qt.format() != plain->qtForm)
        __builtin_trap();
    const QImage green = MaskReading::flattenedGreen(qt);
    if (green.size() != plain->green.size())
        __builtin_trap();
    for (int y = 0; y < green.height(); ++y)
        if (std::memcmp(green.constScanLine(y), plain->green.constScanLine(y),
                        size_t(green.width())) != 0)
            __builtin_trap();

    // Reduced as it is inflated: at its own size the very plane; smaller, a plane of that size.
    const std::optional<QImage> same = PlainPngMask::decodeReduced(decoderBytes, green.size());
    if (!same || *same != plain->green)
        __builtin_trap();
    const QSize half((green.width() + 1) / 2, (green.height() + 2) / 3);
    const std::optional<QImage> reduced = PlainPngMask::decodeReduced(decoderBytes, half);
    if (!reduced || reduced->size() != half)
        __builtin_trap();
    return 0;
}
