/*
 * Decodes a JPEG held as spliced pieces into 32-bit rows the caller provides, using libjpeg with
 * its input and error hooks replaced. begin() does the setup for both a header-only probe and a
 * real start; readRows() then pulls rows in order, and libjpeg calls back into fillInput()
 * whenever it needs more bytes. Fatal errors leave libjpeg by longjmp to the setjmp armed in the
 * calling method, which turns them into false plus a message. Warnings do not stop decoding: they
 * gather in the error manager until warnings() and damageWarning() report them.
 */
#include "imagefiles/JpegRowDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// `base` has to stay the first member: libjpeg only knows a pointer to it, and the callbacks cast
// that pointer back to the whole struct.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings = 0;
    int firstWarningCode = 0;
    char firstWarning[JMSG_LENGTH_MAX] = {};
};

void exitWithError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    // libjpeg requires that error_exit never returns, so control goes back to whichever setjmp was
    // armed last.
    std::longjmp(errors->jump, 1);
}

// Warnings (damaged data the decoder works around) are kept to be named; trace messages are
// dropped.
void keepWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    // Only the first warning keeps its code and words, while the count goes on for the later ones.
    if (errors->warnings++ == 0) {
        errors->firstWarningCode = info->err->msg_code;
        (*info->err->format_message)(info, errors->firstWarning);
    }
}

void ignoreMessage(j_common_ptr) {}

JpegRowDecoder::Warnings::Kind kindOf(int code)
{
    using Kind = JpegRowDecoder::Warnings::Kind;
    switch (code) {
    // fillInput raises no warning when the pieces run out; a cut-off file shows up here once the
    // entropy decoder meets the end marker supplied in their place.
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
        return Kind::DataStopsEarly;
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
        return Kind::OddHeader;
    default:
        return Kind::DamagedData;
    }
}

// The spliced pieces handed to libjpeg one after the other, in place.
struct Source
{
    jpeg_source_mgr base;
    const SplicedBytes *bytes;
    qsizetype piece;
    JOCTET endMarker[2];
};

// Nothing to prepare: begin() leaves the buffer empty, so the first read already goes to
// fillInput.
void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    auto *src = reinterpret_cast<Source *>(info->src);
    const QList<SplicedBytes::Piece> &pieces = src->bytes->pieces();
    while (src->piece < pieces.size()) {
        const SplicedBytes::Piece &piece = pieces.at(src->piece++);
        // An empty piece must not be handed over: libjpeg takes a byte right after a successful
        // fill without checking the count again.
        if (piece.length <= 0)
            continue;
        // A piece with bytes of its own is read from those, any other from its offset in the
        // original.
        const char *data = piece.own.isEmpty() ? src->bytes->original().constData() + piece.offset
                                               : piece.own.constData();
        src->base.next_input_byte = reinterpret_cast<const JOCTET *>(data);
        src->base.bytes_in_buffer = size_t(piece.length);
        return TRUE;
    }
    // The data ran out: an end marker, as libjpeg recommends and Qt's reader does.
    src->endMarker[0] = 0xFF;
    src->endMarker[1] = JPEG_EOI;
    // The marker lives in Source because libjpeg reads it after this function has returned. Each
    // further call supplies it again, so the decoder is never told to wait for input.
    src->base.next_input_byte = src->endMarker;
    src->base.bytes_in_buffer = 2;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    auto *src = reinterpret_cast<Source *>(info->src);
    // A skip may span pieces: with 10 bytes left, a count of 25 and a next piece of 40, the loop
    // leaves a count of 15, and the pointer then moves 15 into that piece.
    while (count > long(src->base.bytes_in_buffer)) {
        count -= long(src->base.bytes_in_buffer);
        fillInput(info);
    }
    if (count > 0) {
        src->base.next_input_byte += count;
        src->base.bytes_in_buffer -= size_t(count);
    }
}

void termSource(j_decompress_ptr) {}

} // namespace

// `info` holds pointers to `errors` and `source`, so the three live together at one heap address
// for as long as the decoder does.
struct JpegRowDecoder::State
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    Source source;
    bool created = false;
    bool started = false;
    bool finished = false;

    ~State()
    {
        // Until jpeg_create_decompress has run, `info` is uninitialised and must not be destroyed.
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

JpegRowDecoder::JpegRowDecoder() : m_state(std::make_unique<State>()) {}

JpegRowDecoder::~JpegRowDecoder() = default;

bool JpegRowDecoder::takes(const SplicedBytes &bytes)
{
    JpegRowDecoder probe;
    return probe.begin(bytes, false);
}

bool JpegRowDecoder::start(const SplicedBytes &bytes)
{
    return begin(bytes, true);
}

// With `decompress` false it stops once the header is judged, before any row buffers are set up. A
// density of 72 per inch becomes int(100 * 72 / 2.54) = 2834 per metre.
bool JpegRowDecoder::begin(const SplicedBytes &bytes, bool decompress)
{
    State &st = *m_state;
    // `created` stays set after a failure too, so each decoder gets one attempt.
    if (st.created) {
        m_error = QStringLiteral("JPEG decoder: started twice");
        return false;
    }
    // The error manager goes in first because creating the decompressor can already fail; creation
    // zeroes the rest of `info`, so `src` is set after it.
    st.info.err = jpeg_std_error(&st.errors.base);
    st.errors.base.error_exit = exitWithError;
    st.errors.base.output_message = ignoreMessage;
    st.errors.base.emit_message = keepWarning;
    // Everything below may leave through longjmp: nothing here needs a destructor.
    if (setjmp(st.errors.jump)) {
        m_error = QStringLiteral("JPEG decoder: %1").arg(QString::fromLocal8Bit(st.errors.message));
        return false;
    }
    jpeg_create_decompress(&st.info);
    st.created = true;
    st.source.base.init_source = initSource;
    st.source.base.fill_input_buffer = fillInput;
    st.source.base.skip_input_data = skipInput;
    st.source.base.resync_to_restart = jpeg_resync_to_restart;
    st.source.base.term_source = termSource;
    st.source.base.next_input_byte = nullptr;
    st.source.base.bytes_in_buffer = 0;
    st.source.bytes = &bytes;
    st.source.piece = 0;
    st.info.src = &st.source.base;
    // ICC profiles travel in APP2 segments, which libjpeg drops unless told to keep them before
    // the header is read.
    jpeg_save_markers(&st.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&st.info, TRUE);

    const bool grey = st.info.num_components == 1 && st.info.jpeg_color_space == JCS_GRAYSCALE;
    const bool colour = st.info.num_components == 3 && (st.info.jpeg_color_space == JCS_YCbCr ||
                                                        st.info.jpeg_color_space == JCS_RGB);
    if (!grey && !colour) {
        m_error = QStringLiteral("JPEG decoder: %1 components in colour space %2 are left to "
                                 "the whole-picture reader")
                      .arg(st.info.num_components)
                      .arg(int(st.info.jpeg_color_space));
        return false;
    }
    if (!decompress)
        return true;
    JOCTET *profile = nullptr;
    unsigned int profileSize = 0;
    if (jpeg_read_icc_profile(&st.info, &profile, &profileSize)) {
        m_icc = QByteArray(reinterpret_cast<const char *>(profile), qsizetype(profileSize));
        // The library allocates the profile with malloc and leaves freeing it to the caller; m_icc
        // already holds a copy.
        std::free(profile);
    }
    // Full size, the library's default accurate transform and fancy upsampling: what Qt's
    // reader decodes with when no scaled size is asked for.
    // As Qt's reader states the density.
    if (st.info.density_unit == 1)
        m_dotsPerMeter =
            QPoint(int(100. * st.info.X_density / 2.54), int(100. * st.info.Y_density / 2.54));
    else if (st.info.density_unit == 2)
        m_dotsPerMeter = QPoint(int(100. * st.info.X_density), int(100. * st.info.Y_density));
    // Reading the header sets a default output format, so this must come after it and before
    // decompression starts. Grey pictures are expanded to the same four bytes per pixel.
    st.info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&st.info);
    st.started = true;
    m_size = QSize(int(st.info.output_width), int(st.info.output_height));
    return true;
}

int JpegRowDecoder::nextRow() const
{
    return m_state->started ? int(m_state->info.output_scanline) : 0;
}

bool JpegRowDecoder::readRows(uchar *const *rows, int count)
{
    State &st = *m_state;
    if (!st.started)
        return false;
    // Checked before decoding anything: at row 96 of 100, a request for 8 rows is refused whole
    // and the decoder stays usable.
    if (st.info.output_scanline + JDIMENSION(count) > st.info.output_height) {
        m_error = QStringLiteral("JPEG decoder: rows beyond the picture");
        return false;
    }
    // The jump target from begin() died when that call returned, so each call arms its own.
    if (setjmp(st.errors.jump)) {
        m_error = QStringLiteral("JPEG decoder: %1").arg(QString::fromLocal8Bit(st.errors.message));
        // After a fatal error further calls return false at once, and nextRow() goes back to 0.
        st.started = false;
        return false;
    }
    int done = 0;
    while (done < count) {
        // One call may deliver fewer rows than asked for, hence the loop.
        const JDIMENSION read = jpeg_read_scanlines(&st.info, const_cast<JSAMPARRAY>(rows + done),
                                                    JDIMENSION(count - done));
        if (read == 0) {
            m_error = QStringLiteral("JPEG decoder: no rows came");
            return false;
        }
        done += int(read);
    }
    if (st.info.output_scanline == st.info.output_height && !st.finished) {
        // Read on to the end marker so that damage after the last row is told too; an error
        // there costs no row.
        st.finished = true;
        // Armed anew so that an error while finishing returns true instead of landing in the
        // failure branch above.
        if (setjmp(st.errors.jump))
            return true;
        jpeg_finish_decompress(&st.info);
    }
    return true;
}

std::optional<JpegRowDecoder::Warnings> JpegRowDecoder::warnings() const
{
    const ErrorManager &errors = m_state->errors;
    if (errors.warnings == 0)
        return std::nullopt;
    return Warnings{kindOf(errors.firstWarningCode), QString::fromLocal8Bit(errors.firstWarning),
                    errors.warnings};
}

QString JpegRowDecoder::damageWarning(const QString &displayName) const
{
    const std::optional<Warnings> said = warnings();
    if (!said)
        return {};
    QString meaning;
    switch (said->kind) {
    case Warnings::Kind::DataStopsEarly:
        meaning = QStringLiteral("its image data stops early, and the rest of the picture is "
                                 "made up (flat grey or blurred)");
        break;
    case Warnings::Kind::DamagedData:
        meaning = QStringLiteral("part of its image data is damaged, and the decoder made up "
                                 "what it could not read");
        break;
    case Warnings::Kind::OddHeader:
        meaning = QStringLiteral("a header of it is damaged or unusual; the picture may look "
                                 "different from what was stored");
        break;
    }
    // The first warning is quoted in full, so 3 warnings read as "and 2 more warnings".
    const QString more = said->count == 1
                             ? QString()
                             : QStringLiteral(", and %1 more warnings").arg(said->count - 1);
    // One arg() call with all four strings fills the places in a single pass, so a "%1" inside a
    // file name is left as it is.
    return QStringLiteral("%1 is damaged: %2 (the JPEG decoder: %3%4)")
        .arg(displayName, meaning, said->first, more);
}
