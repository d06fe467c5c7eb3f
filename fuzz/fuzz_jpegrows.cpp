// The JPEG row decoder: any bytes the budget admits either fail with a reason or give every row
// of the stated size, in any grouping of rows, with the values Qt's reader gives.
#include "FuzzSetup.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/JpegRowDecoder.h"

#include <QImageReader>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::shared_ptr<const ImageSource> source =
        ImageSource::fromBytes(bytes, QStringLiteral("fuzz"));
    if (!source || source->format() != RasterFormat::JPEG || !source->admitForEditing().accepted)
        return 0;
    JpegRowDecoder decoder;
    if (!decoder.start(source->decoderBytes())) {
        if (decoder.errorString().isEmpty())
            __builtin_trap();
        return 0;
    }
    const QSize stated = decoder.size();
    if (stated != source->storedSize())
        __builtin_trap();
    // Rows in groups whose size the last byte chooses, so that every grouping is tried.
    const int group = 1 + data[size - 1] % 19;
    const size_t rowBytes = size_t(stated.width()) * 4;
    std::vector<uchar> pixels(rowBytes * size_t(stated.height()));
    std::vector<uchar *> rows(static_cast<size_t>(group));
    bool complete = true;
    for (int y = 0; y < stated.height() && complete; y += group) {
        const int count = std::min(group, stated.height() - y);
        for (int i = 0; i < count; ++i)
            rows[size_t(i)] = pixels.data() + size_t(y + i) * rowBytes;
        if (decoder.nextRow() != y)
            __builtin_trap();
        complete = decoder.readRows(rows.data(), count);
        if (!complete && decoder.errorString().isEmpty())
            __builtin_trap();
    }
    uchar *beyond = pixels.data();
    if (complete && decoder.readRows(&beyond, 1))
        __builtin_trap(); // no row past the last
    if (!complete)
        return 0;

    // Qt's reader, where it decodes the same bytes, gives the same values.
    const std::unique_ptr<QIODevice> device = source->decoderBytes().newDevice();
    QImageReader reader(device.get(), "jpeg");
    reader.setAutoTransform(false);
    const QImage qt = reader.read();
    if (qt.isNull() || qt.size() != stated)
        return 0;
    for (int y = 0; y < stated.height(); ++y) {
        const uchar *ours = pixels.data() + size_t(y) * rowBytes;
        if (qt.format() == QImage::Format_Grayscale8) {
            for (int x = 0; x < stated.width(); ++x)
                if (qt.constScanLine(y)[x] != ours[4 * x])
                    __builtin_trap();
        } else if (qt.format() == QImage::Format_RGB32 &&
                   std::memcmp(qt.constScanLine(y), ours, rowBytes) != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
