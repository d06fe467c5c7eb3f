#pragma once

// Phone and camera files made at run time: HEIF and AVIF through libheif's encoders, JPEG XL
// through Debian's cjxl, and a DNG written with libtiff, so that no such file is stored.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <libheif/heif.h>
#include <tiffio.h>
#include <vector>

namespace PhotoCodecFixtures {

// An EXIF block (a TIFF structure) holding Make and Orientation.
inline QByteArray exif(const QByteArray &make, int orientation)
{
    QByteArray b("II*\0\x08\0\0\0", 8);
    const auto u16 = [&](int v) { b += char(v & 0xFF), b += char(v >> 8); };
    const auto u32 = [&](quint32 v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); };
    const QByteArray text = make + '\0';
    u16(2);
    u16(0x010F), u16(2), u32(quint32(text.size())), u32(8 + 2 + 2 * 12 + 4);
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    u32(0);
    b += text;
    return b;
}

inline QByteArray xmp(const QString &title)
{
    return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                          "<rdf:Description rdf:about=\"\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
                          "<rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta>")
        .arg(title)
        .toUtf8();
}

// `image` (any format, taken as its RGB888 rows) as a HEIF (HEVC) or AVIF (AV1) file whose
// container turns it by `orientation` (irot/imir), with the EXIF and XMP blocks given, and an
// nclx colour description of `primaries` (H.273 code points) with sRGB's curve.
inline QByteArray heif(const QImage &image, bool av1, int orientation, const QByteArray &exifBlock,
                       const QByteArray &xmpBlock, int primaries = 1)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(context, av1 ? heif_compression_AV1 : heif_compression_HEVC,
                                        &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image *picture = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width() * 3));
    heif_encoding_options *options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx, 13);
    heif_nclx_color_profile_set_matrix_coefficients(nclx, 6);
    // Described on the picture itself: the encoder writes the picture's description.
    heif_image_set_nclx_color_profile(picture, nclx);
    options->macOS_compatibility_workaround_no_nclx_profile = 0; // write the colr box
    heif_image_handle *handle = nullptr;
    heif_context_encode_image(context, picture, encoder, options, &handle);
    if (!exifBlock.isEmpty())
        heif_context_add_exif_metadata(context, handle, exifBlock.constData(),
                                       int(exifBlock.size()));
    if (!xmpBlock.isEmpty())
        heif_context_add_XMP_metadata(context, handle, xmpBlock.constData(), int(xmpBlock.size()));
    QByteArray out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context *, const void *data, size_t size, void *target) {
        static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    heif_context_write(context, &writer, &out);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

// A JPEG of `image` with the EXIF and XMP blocks given, as JPEG XL through cjxl (which keeps
// the JPEG's blocks as boxes and its orientation in the codestream); empty without cjxl.
inline QByteArray jxlFromJpeg(const QImage &image, const QByteArray &exifBlock,
                              const QByteArray &xmpBlock)
{
    const QString cjxl = QStandardPaths::findExecutable(QStringLiteral("cjxl"));
    QTemporaryDir dir;
    if (cjxl.isEmpty() || !dir.isValid())
        return {};
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    const auto segment = [](const QByteArray &payload) {
        QByteArray s("\xFF\xE1", 2);
        s += char((payload.size() + 2) >> 8);
        s += char((payload.size() + 2) & 0xFF);
        return s + payload;
    };
    QByteArray blocks;
    if (!exifBlock.isEmpty())
        blocks += segment(QByteArray("Exif\0\0", 6) + exifBlock);
    if (!xmpBlock.isEmpty())
        blocks += segment(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmpBlock);
    jpeg.insert(2, blocks);
    QFile in(dir.filePath(QStringLiteral("in.jpg")));
    if (!in.open(QIODevice::WriteOnly) || in.write(jpeg) != jpeg.size())
        return {};
    in.close();
    const QString out = dir.filePath(QStringLiteral("out.jxl"));
    if (QProcess::execute(cjxl, {in.fileName(), out, QStringLiteral("--quiet")}) != 0)
        return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

// A DNG of a `size` RGGB sensor whose site at (x, y) of colour c (0 red, 1 green, 2 blue)
// reads site(x, y, c), with `neutral` as the camera's white balance and an 8 x 8 preview as its
// first image, as cameras write them. `damaged`: the file is cut in its raw data.
inline QByteArray dng(QSize size, const std::function<quint16(int, int, int)> &site,
                      const float (&neutral)[3], bool damaged = false)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("made.dng")).toLocal8Bit();
    TIFF *tif = TIFFOpen(path.constData(), "w");
    if (!tif)
        return {};
    const uint8_t version[4] = {1, 4, 0, 0};
    // IFD 0: the preview, with a SubIFD entry for the raw.
    uint64_t subIfd = 0;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_MAKE, "TestCam");
    TIFFSetField(tif, TIFFTAG_MODEL, "Sensor One");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "TestCam Sensor One");
    // XYZ to camera: the camera sees linear sRGB, so that a neutral stays neutral.
    const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                             0.0415f, 0.0557f,  -0.2040f, 1.0570f};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_SUBIFD, 1, &subIfd);
    std::vector<uint8_t> preview(8 * 3, 200);
    for (int y = 0; y < 8; ++y)
        TIFFWriteScanline(tif, preview.data(), uint32_t(y), 0);
    TIFFWriteDirectory(tif);
    // The raw.
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803); // CFA
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint32_t whiteLevel = 16383; // a LONG in libtiff's table
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &whiteLevel);
    std::vector<uint16_t> row(size_t(size.width()));
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            row[size_t(x)] = site(x, y, (y % 2) + (x % 2));
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    QFile file(QString::fromLocal8Bit(path));
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (damaged)
        bytes.truncate(bytes.size() / 3);
    return bytes;
}

// A DNG of a sensor seeing one colour, from a quarter of `sensor` (its red, green and blue
// sites' readings) at the left to all of it at the right, with the camera's white balance
// making it neutral.
inline QByteArray dng(QSize size, const quint16 (&sensor)[3], bool damaged = false)
{
    const float white = float(std::max({sensor[0], sensor[1], sensor[2]}));
    const float neutral[3] = {sensor[0] / white, sensor[1] / white, sensor[2] / white};
    const auto site = [&](int x, int, int c) {
        return quint16(sensor[c] * (0.25 + 0.75 * x / size.width()));
    };
    return dng(size, site, neutral, damaged);
}

} // namespace PhotoCodecFixtures
