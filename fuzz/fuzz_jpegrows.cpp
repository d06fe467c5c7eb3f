// The photo row decoders (a JPEG's, a PNG's of any layout, a TIFF's in strips or tiles): any
// bytes the budget admits fail with a reason or give every row of the stated size, in any
// grouping of rows, with the values Qt's reader gives once composed as the export composes
// them; a PNG's whole picture (interlaced too) is Qt's reading itself.
#include "FuzzSetup.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoRowDecoder.h"
#include "imagefiles/PngRowDecoder.h"

#include <QImageReader>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Qt's reader leaves a 16-bit RGB PNG's transparent colour unexpanded, its samples out of place.
bool qtMisreads(const PngRowDecoder &png, const QByteArray &bytes)
{
    return png.format() == QImage::Format_RGBA64 && bytes.size() > 25 && bytes[25] == 2;
}

QImage qtReading(const ImageSource &source)
{
    const std::unique_ptr<QIODevice> device = source.decoderBytes().newDevice();
    QImageReader reader(device.get(), ImageContainer::qtFormat(source.format()));
    reader.setAutoTransform(false);
    return reader.read();
}

// The whole PNG as libpng gives it: the form, values and colour space of Qt's reading, where
// Qt's reader reads it and libpng said nothing.
void wholePngIsQts(const ImageSource &source)
{
    const QByteArray bytes = source.decoderBytes().toByteArray();
    PngRowDecoder png;
    if (!png.start(bytes))
        return;
    const QImage ours = png.readWhole();
    if (ours.isNull() || png.warnings() || qtMisreads(png, bytes))
        return;
    const QImage qt = qtReading(source);
    if (!qt.isNull() && !(qt == ours && qt.colorSpace() == ours.colorSpace()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::shared_ptr<const ImageSource> source =
        ImageSource::fromBytes(bytes, QStringLiteral("fuzz"));
    if (!source || !source->admitForEditing().accepted)
        return 0;
    if (source->format() == RasterFormat::PNG)
        wholePngIsQts(*source);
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

    // Qt's reader, where it decodes the same bytes and the decoder made nothing up, gives the
    // same values once composed (the whole-picture road reads a JPEG through the row decoder
    // itself).
    if (!decoder.damageWarning(QStringLiteral("fuzz")).isEmpty())
        return 0;
    if (source->format() == RasterFormat::PNG) {
        const QByteArray png = source->decoderBytes().toByteArray();
        PngRowDecoder probe;
        if (probe.start(png) && qtMisreads(probe, png))
            return 0;
    }
    QImage whole = qtReading(*source);
    if (whole.isNull())
        return 0;
    if (source->properties().value(QStringLiteral("ColorModel")).toString() ==
        QStringLiteral("Gray"))
        whole = FileUtils::sharedUtils().convertGraycolorModelToRgb(whole);
    whole = whole.convertToFormat(decoder.rowFormat());
    if (whole.size() != stated)
        __builtin_trap();
    for (int y = 0; y < stated.height(); ++y)
        if (std::memcmp(whole.constScanLine(y), pixels.data() + size_t(y) * rowBytes, rowBytes) !=
            0)
            __builtin_trap();
    return 0;
}
