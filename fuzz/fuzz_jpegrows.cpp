// The photo row decoders (a JPEG's, a plain PNG's, a TIFF's): any bytes the budget admits fail
// with a reason or give every row of the stated size, in any grouping of rows, with the values
// Qt's reader gives.
#include "FuzzSetup.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoRowDecoder.h"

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
    if (!source || !source->admitForEditing().accepted)
        return 0;
    // takes() reads the header only: start() may still fail, with a reason, never succeed
    // where takes() declined.
    const bool taken = PhotoRowDecoder::takes(*source);
    PhotoRowDecoder decoder;
    const bool started = decoder.start(*source);
    if (started && !taken)
        __builtin_trap();
    if (!started) {
        if (taken && decoder.errorString().isEmpty())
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
        complete = decoder.readRows(rows.data(), count);
        if (!complete && decoder.errorString().isEmpty())
            __builtin_trap();
    }
    uchar *beyond = pixels.data();
    if (complete && decoder.readRows(&beyond, 1))
        __builtin_trap(); // no row past the last
    if (!complete)
        return 0;

    // Qt's reader, where it decodes the same bytes, gives the same values (the whole-picture
    // road reads a JPEG through the row decoder itself).
    const std::unique_ptr<QIODevice> device = source->decoderBytes().newDevice();
    QImageReader reader(device.get(), ImageContainer::qtFormat(source->format()));
    reader.setAutoTransform(false);
    QImage whole = reader.read();
    if (whole.isNull())
        return 0;
    whole = whole.convertToFormat(QImage::Format_RGB32);
    if (whole.size() != stated)
        __builtin_trap();
    for (int y = 0; y < stated.height(); ++y)
        if (std::memcmp(whole.constScanLine(y), pixels.data() + size_t(y) * rowBytes, rowBytes) !=
            0)
            __builtin_trap();
    return 0;
}
