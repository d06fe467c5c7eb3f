// The metadata transfer: whatever a source holds, it is carried into a JPEG, PNG and TIFF
// without losing the pixels, and the written file never holds a picture but its own.
#include "FuzzSetup.h"
#include "imagefiles/EmbeddedImageScan.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MetadataTransfer.h"

#include <cstdint>

namespace {

const QByteArray &encoded(ImageFileFormat format)
{
    static const auto make = [](ImageFileFormat f) {
        QImage pixels(24, 16, QImage::Format_RGB32);
        pixels.fill(qRgb(40, 90, 160));
        return ImageEncoder::encode(pixels, f, 0.8f);
    };
    static const QByteArray jpeg = make(ImageFileFormat::JPEG);
    static const QByteArray png = make(ImageFileFormat::PNG);
    static const QByteArray tiff = make(ImageFileFormat::TIFF);
    return format == ImageFileFormat::JPEG ? jpeg : format == ImageFileFormat::PNG ? png : tiff;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The search itself, on anything.
    for (ImageFileFormat format :
         {ImageFileFormat::JPEG, ImageFileFormat::PNG, ImageFileFormat::TIFF})
        (void)EmbeddedImageScan::scan(bytes, format);

    const std::shared_ptr<const ImageSource> source =
        ImageSource::fromBytes(bytes, QStringLiteral("fuzz"));
    if (!source)
        return 0;
    const MetadataTransfer transfer = MetadataTransfer::fromSource(*source);
    for (ImageFileFormat format :
         {ImageFileFormat::JPEG, ImageFileFormat::PNG, ImageFileFormat::TIFF}) {
        QByteArray file = encoded(format);
        MetadataTransfer::WrittenImage written;
        written.format = format;
        written.pixelSize = QSize(24, 16);
        written.orientation = 1 + int(size % 8);
        // No thumbnail is asked for, so the written file may hold no picture but its own.
        (void)transfer.writeInto(file, written);
        if (file.isEmpty())
            __builtin_trap(); // the pixels are never lost to their metadata
        if (!EmbeddedImageScan::scan(file, format).isEmpty())
            __builtin_trap();
    }
    return 0;
}
