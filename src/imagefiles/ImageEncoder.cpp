/*
 * Hands a picture to the encoder for the requested format and passes its bytes back unchanged. A
 * null image or a value outside the enumeration is turned away here with an empty array and, if
 * the caller gave a string, a message.
 */
#include "imagefiles/ImageEncoder.h"

#include "imagefiles/BmpEncoder.h"
#include "imagefiles/GifEncoder.h"
#include "imagefiles/JpegEncoder.h"
#include "imagefiles/PngEncoder.h"
#include "imagefiles/TiffEncoder.h"

namespace ImageEncoder {

int jpegQuality(float quality)
{
    return JpegEncoder::quality100(quality);
}

QByteArray encode(const QImage &image, ImageFileFormat format, float quality, QString *errorString,
                  int threads)
{
    if (image.isNull()) {
        if (errorString)
            *errorString = QStringLiteral("No image to write");
        return {};
    }
    switch (format) {
    case ImageFileFormat::JPEG:
        // Only this case uses `quality`; the other encoders are not given it.
        return JpegEncoder::encode(image, quality, {}, errorString);
    case ImageFileFormat::TIFF:
        return TiffEncoder::encode(image, threads, errorString);
    case ImageFileFormat::BMP:
        return BmpEncoder::encode(image, threads, errorString);
    case ImageFileFormat::GIF:
        return GifEncoder::encode(image, threads, errorString);
    case ImageFileFormat::PNG:
        return PngEncoder::encode(image, threads, errorString);
    }
    // Every enumerator returns above, so only a value cast from outside the enumeration gets here.
    if (errorString)
        *errorString = QStringLiteral("Unknown image format");
    return {};
}

} // namespace ImageEncoder
