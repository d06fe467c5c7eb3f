/*
 * Decodes a four-component JPEG with libjpeg and turns each row into sRGB as it comes, so the inks
 * of one row at most are in memory. decode() owns the libjpeg state and the Target, run() makes
 * the calls that may fail, and Target converts each row through the profile or by the plain
 * formula. Errors come back to run() by longjmp, their text in ErrorManager::message.
 */
#include "imagefiles/CmykJpegDecoder.h"

#include "imagefiles/ColourTransform.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <optional>
#include <vector>

namespace CmykJpegDecoder {

namespace {

struct ErrorManager
{
    // Must stay the first member: libjpeg knows only this part, and failed() casts its address
    // back to the whole.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects error_exit not to return. The text is formatted before the jump, while the
// details of the error are still at hand.
[[noreturn]] void failed(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    errors->base.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// Where the decoded rows go: the sRGB image, converted row by row as they come.
class Target
{
public:
    // Only a reference is kept, so the profile must outlive the Target.
    explicit Target(const QByteArray &icc) : m_icc(icc) {}

    bool start(int width, int height, bool inverted)
    {
        m_image = QImage(width, height, QImage::Format_RGB32);
        m_row.resize(size_t(width) * 4);
        m_inverted = inverted;
        // Without a usable profile m_rows stays empty; take() then uses the plain formula and
        // managed() is false, which brings the warning in decode().
        if (ColourTransform::isUsable(m_icc))
            m_rows = ColourTransform::CmykRows::make(m_icc, inverted);
        return !m_image.isNull();
    }
    uchar *rowBuffer() { return m_row.data(); }
    void take(int y)
    {
        auto *out = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        if (m_rows)
            m_rows->convert(m_row.data(), out, m_image.width());
        else
            ColourTransform::plainCmykRow(m_row.data(), out, m_image.width(), m_inverted);
    }
    bool managed() const { return m_rows.has_value(); }
    QImage &image() { return m_image; }

private:
    const QByteArray &m_icc;
    QImage m_image;
    std::vector<uchar> m_row;
    bool m_inverted = false;
    std::optional<ColourTransform::CmykRows> m_rows;
};

// Every libjpeg call under one setjmp; this frame holds nothing with a destructor, so that a
// jump out of the decoder skips none.
bool run(jpeg_decompress_struct &info, ErrorManager &errors, const QByteArray &jpeg, Target &target)
{
    // Returns 0 when first called and 1 when failed() jumps back here, with the message already
    // set.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    if (info.num_components != 4) {
        std::snprintf(errors.message, sizeof errors.message, "%s",
                      "it does not hold four colour components");
        return false;
    }
    // For YCCK data this makes libjpeg convert to CMYK itself.
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    // An Adobe marker is taken to mean that the inks are stored inverted.
    if (!target.start(int(info.output_width), int(info.output_height), info.saw_Adobe_marker)) {
        std::snprintf(errors.message, sizeof errors.message, "%s", "not enough memory");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which moves output_scanline on.
        const int y = int(info.output_scanline);
        JSAMPROW line = target.rowBuffer();
        jpeg_read_scanlines(&info, &line, 1);
        target.take(y);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

QImage decode(const QByteArray &jpeg, const QByteArray &icc, QStringList *warnings,
              QString *problem)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    // jpeg_std_error() fills in the default handlers, so ours must be set after it, and all before
    // run() makes its first libjpeg call.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = failed;
    errors.base.emit_message = ignoreMessage;
    Target target(icc);
    const bool decoded = run(info, errors, jpeg, target);
    // Reached on success and failure alike, so run() can return from any point without cleaning
    // up. The struct starts zeroed, so this holds even when creating the decoder failed.
    jpeg_destroy_decompress(&info);
    if (!decoded) {
        *problem = QString::fromLocal8Bit(errors.message);
        return {};
    }
    if (!target.managed())
        *warnings << ColourTransform::unmanagedCmykWarning(icc);
    return std::move(target.image());
}

} // namespace CmykJpegDecoder
