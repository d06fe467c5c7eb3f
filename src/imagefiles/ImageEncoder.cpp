#include "imagefiles/ImageEncoder.h"

#include "imagefiles/GifWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace ImageEncoder {

namespace {

// The value the TIFF plug-in reads as LZW.
constexpr int tiffLzwCompression = 1;

const char *qtFormat(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::JPEG:
        return "jpeg";
    case ImageFileFormat::TIFF:
        return "tiff";
    case ImageFileFormat::BMP:
        return "bmp";
    case ImageFileFormat::PNG:
        return "png";
    case ImageFileFormat::GIF:
        break;
    }
    return nullptr;
}

} // namespace

int jpegQuality(float quality)
{
    if (!std::isfinite(quality))
        return 90;
    return static_cast<int>(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100.0f));
}

QByteArray encode(const QImage &image, ImageFileFormat format, float quality, QString *errorString)
{
    if (image.isNull()) {
        if (errorString)
            *errorString = QStringLiteral("No image to write");
        return {};
    }
    if (format == ImageFileFormat::GIF)
        return GifWriter::encode(image, errorString);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat(format));
    if (format == ImageFileFormat::JPEG)
        writer.setQuality(jpegQuality(quality));
    if (format == ImageFileFormat::TIFF)
        writer.setCompression(tiffLzwCompression);
    if (!writer.write(image)) {
        if (errorString)
            *errorString = QStringLiteral("%1 encoder: %2")
                               .arg(ImageFileFormats::formatName(format), writer.errorString());
        return {};
    }
    return bytes;
}

} // namespace ImageEncoder
