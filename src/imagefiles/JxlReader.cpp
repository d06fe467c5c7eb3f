/*
 * Drives libjxl's event loop over a file held in memory, in one of two passes. probe() runs it
 * without an image and collects size, format, colour profile and metadata boxes, going on to the
 * end of the file because boxes may follow the picture. decode() runs it with an image, does not
 * ask for boxes, and stops at the first complete frame. The basic info event has to come before
 * the pixel buffer is made, since it sets the buffer's size and format.
 */
#include "imagefiles/JxlReader.h"

#include <QtEndian>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <memory>

namespace JxlReader {

namespace {

struct DecoderDestroy
{
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDestroy
{
    void operator()(void *runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// The largest metadata box kept; real ones are far smaller.
constexpr size_t kMaxBoxBytes = 4 * 1024 * 1024;

bool isSrgb(const JxlColorEncoding &c)
{
    return c.color_space == JXL_COLOR_SPACE_RGB && c.white_point == JXL_WHITE_POINT_D65 &&
           c.primaries == JXL_PRIMARIES_SRGB && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// One pass over the file: the header alone, or the pixels too.
bool run(const QByteArray &bytes, PhotoCodecs::Header &header, QImage *pixels, QString *problem)
{
    const std::unique_ptr<JxlDecoder, DecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    if (!decoder) {
        *problem = QStringLiteral("not enough memory");
        return false;
    }
    JxlDecoder *d = decoder.get();
    std::unique_ptr<void, RunnerDestroy> runner;
    int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING;
    if (pixels) {
        // Without a runner libjxl decodes on the calling thread, so failing to create one costs
        // only speed.
        runner.reset(JxlThreadParallelRunnerCreate(
            nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
        if (runner)
            JxlDecoderSetParallelRunner(d, JxlThreadParallelRunner, runner.get());
        events |= JXL_DEC_FULL_IMAGE;
    } else {
        events |= JXL_DEC_BOX;
        JxlDecoderSetDecompressBoxes(d, JXL_TRUE);
    }
    JxlDecoderSubscribeEvents(d, events);
    JxlDecoderSetInput(d, reinterpret_cast<const uint8_t *>(bytes.constData()),
                       size_t(bytes.size()));
    // Says that no more bytes will come. Without it the decoder cannot tell whether another box
    // might follow the last one, and could ask for more input instead of reporting success.
    JxlDecoderCloseInput(d);

    JxlBasicInfo info{};
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QByteArray box;
    QByteArray boxType;
    const auto finishBox = [&] {
        if (boxType.isEmpty())
            return;
        // The release returns how many bytes at the end of the buffer were left unwritten. Until
        // then the decoder holds a pointer into `box`, so nothing may resize it earlier.
        box.chop(qsizetype(JxlDecoderReleaseBoxBuffer(d)));
        if (boxType == "Exif" && box.size() >= 4) {
            // An Exif box opens with a big-endian offset, counted from the end of these four
            // bytes, to the TIFF header. A 104-byte box with offset 6 gives the 94 bytes from
            // position 10 on; an offset past the end leaves header.exif as it was.
            const quint32 skip = qFromBigEndian<quint32>(box.constData());
            if (skip <= quint32(box.size() - 4))
                header.exif = box.mid(4 + qsizetype(skip));
        } else if (boxType == "xml ") {
            header.xmp = box;
        }
        boxType.clear();
        box.clear();
    };
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(d);
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) {
                *problem = QStringLiteral("its header cannot be read");
                return false;
            }
            // libjxl turns the pixels upright by default, while xsize and ysize are as stored.
            // Orientations from transpose up swap the sides: 6000 x 4000 becomes 4000 x 6000.
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            header.size = turned ? QSize(int(info.ysize), int(info.xsize))
                                 : QSize(int(info.xsize), int(info.ysize));
            const int channels = info.alpha_bits > 0 ? 4 : 3;
            const int bits = info.bits_per_sample > 8 ? 16 : 8;
            header.format = PhotoCodecs::imageFormatFor(channels, bits);
            // Beside our buffer, libjxl's own frame: rows at 8 bits, floating-point planes for
            // deeper output (measured 7 bytes a pixel at 8 bits, 23 at 16, with a plane's margin).
            header.decodingBytes = PhotoCodecs::countedBytes(
                double(info.xsize) * info.ysize *
                (channels * bits / 8.0 + (bits > 8 ? 4 * channels + 8 : 4)));
            format.num_channels = uint32_t(channels);
            format.data_type = bits > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            JxlColorEncoding encoding{};
            // TARGET_DATA asks for the colours of the pixels as decoded. Plain sRGB leaves
            // header.icc empty; any other encoding, or one that these fields cannot express, is
            // fetched as an ICC profile below.
            if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   &encoding) == JXL_DEC_SUCCESS &&
                isSrgb(encoding))
                break;
            size_t size = 0;
            if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) ==
                    JXL_DEC_SUCCESS &&
                size > 0) {
                QByteArray icc(qsizetype(size), Qt::Uninitialized);
                if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<uint8_t *>(icc.data()),
                                                   size) == JXL_DEC_SUCCESS)
                    header.icc = icc;
            }
            break;
        }
        case JXL_DEC_BOX: {
            // The start of a new box is the sign that the one before it is complete.
            finishBox();
            JxlBoxType type{};
            uint64_t size = 0;
            // JXL_TRUE gives the type inside a compressed box, but the raw size is still the
            // compressed one. Content that unpacks beyond the limit is caught by the
            // need-more-output event instead.
            if (JxlDecoderGetBoxType(d, type, JXL_TRUE) != JXL_DEC_SUCCESS ||
                JxlDecoderGetBoxSizeRaw(d, &size) != JXL_DEC_SUCCESS)
                break;
            const QByteArray name(type, 4);
            if (name != "Exif" && name != "xml ")
                break;
            if (size > kMaxBoxBytes) {
                header.warnings << QStringLiteral("%1 box left out: %2 bytes")
                                       .arg(QString::fromLatin1(name).trimmed())
                                       .arg(size);
                break;
            }
            boxType = name;
            // Room for a compressed box's larger content; what is not used is cut off.
            box = QByteArray(qsizetype(kMaxBoxBytes), Qt::Uninitialized);
            JxlDecoderSetBoxBuffer(d, reinterpret_cast<uint8_t *>(box.data()), size_t(box.size()));
            break;
        }
        case JXL_DEC_BOX_NEED_MORE_OUTPUT:
            header.warnings << QStringLiteral("%1 box left out: larger than %2 bytes")
                                   .arg(QString::fromLatin1(boxType).trimmed())
                                   .arg(kMaxBoxBytes);
            // The part already read is dropped, and the empty type keeps finishBox() from storing
            // it later.
            JxlDecoderReleaseBoxBuffer(d);
            boxType.clear();
            box.clear();
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            *pixels = QImage(header.size, header.format);
            if (pixels->isNull()) {
                *problem = QStringLiteral("not enough memory");
                return false;
            }
            // libjxl pads rows to a multiple of `align`, so giving it Qt's stride makes the two
            // agree: five 3-byte pixels take 15 bytes, and both then use 16.
            format.align = size_t(pixels->bytesPerLine());
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(d, &format, &needed) != JXL_DEC_SUCCESS ||
                needed > size_t(pixels->sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(d, &format, pixels->bits(),
                                            size_t(pixels->sizeInBytes())) != JXL_DEC_SUCCESS) {
                *problem = QStringLiteral("its pixels do not fit the size its header states");
                return false;
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; later frames of an animation are not read.
            return true;
        case JXL_DEC_SUCCESS:
            finishBox();
            if (pixels) {
                *problem = QStringLiteral("it holds no picture");
                return false;
            }
            return header.size.isValid();
        case JXL_DEC_NEED_MORE_INPUT:
            *problem = QStringLiteral("the file ends early");
            return false;
        case JXL_DEC_ERROR:
        default:
            *problem = QStringLiteral("its data cannot be decoded");
            return false;
        }
    }
}

} // namespace

std::optional<PhotoCodecs::Header> probe(const QByteArray &bytes, QString *problem)
{
    PhotoCodecs::Header header;
    if (!run(bytes, header, nullptr, problem))
        return std::nullopt;
    return header;
}

// The header filled in here is discarded; metadata comes from probe(). A failed run gives a null
// image even if the buffer was already allocated.
QImage decode(const QByteArray &bytes, QString *problem)
{
    PhotoCodecs::Header header;
    QImage image;
    if (!run(bytes, header, &image, problem))
        return {};
    return image;
}

} // namespace JxlReader
