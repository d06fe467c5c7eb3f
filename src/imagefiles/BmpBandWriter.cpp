/*
 * Writes a BMP from bands of decoded rows, by a road fixed in the constructor. In the stored
 * layout start() stages the file and writes its header, compress() puts each strip at its own
 * offset, and finish() only commits. Otherwise the rows gather in m_upright, or the whole picture
 * comes to finish(), which encodes it into a staged file of its own. m_file and m_staged are set
 * by start() for the first road alone, so compress() there needs a start() that returned true.
 */
#include "imagefiles/BmpBandWriter.h"

#include "imagefiles/PixelRowSource.h"

#include <algorithm>

namespace {

// Rows written into the file at a time.
constexpr int kRowsPerStrip = 64;

} // namespace

BmpBandWriter::BmpBandWriter(const Layout &layout)
    : BandWriter(layout), m_inPlace(layout.keepsStoredLayout())
{
    // With neither m_inPlace nor m_upright, road() is Whole and the picture arrives as the
    // argument of finish().
    if (!m_inPlace && UprightResult::holds(layout.resultFormat))
        m_upright.emplace();
}

BmpBandWriter::~BmpBandWriter() = default;

BandWriter::Road BmpBandWriter::road() const
{
    return m_inPlace || m_upright ? Road::Strips : Road::Whole;
}

bool BmpBandWriter::start(int, ImageProblem *, std::optional<ImageWriteResult> *refused)
{
    if (m_upright)
        m_upright->allocate(m_layout.stored, m_layout.colorSpace);
    if (!m_inPlace)
        return true;
    QString error;
    m_file = BmpEncoder::FileLayout::of(m_layout.stored,
                                        QImage(1, 1, m_layout.resultFormat).hasAlphaChannel(),
                                        m_layout.dotsPerMeter, &error);
    // Written where the file will be, under a name of its own until it is complete.
    m_staged = std::make_unique<SafeFileWriter::StagedFile>(m_layout.job->target.path);
    // m_file is tested first because it is empty for a picture too large for a BMP; only then does
    // `error` hold the reason. A bad file or a refused header is told by m_staged itself.
    if (!m_file || !m_staged->isGood() ||
        !m_staged->writeAt(0, m_file->header().constData(), size_t(m_file->header().size()))) {
        *refused = m_file ? m_staged->failure() : ImageWriteResult::failure(error);
        return false;
    }
    m_scratch.resize(size_t(scratches()));
    return true;
}

int BmpBandWriter::rowsPerStrip() const
{
    return m_inPlace ? std::min(m_layout.stored.height(), kRowsPerStrip)
                     : BandWriter::rowsPerStrip();
}

int BmpBandWriter::strips() const
{
    if (!m_inPlace)
        return UprightResult::strips(m_layout.stored);
    const int rows = rowsPerStrip();
    // Rounded up, so that a short last strip counts: 130 rows at 64 a strip give (130 + 63) / 64 =
    // 3 strips, the last of 2 rows.
    return (m_layout.stored.height() + rows - 1) / rows;
}

bool BmpBandWriter::compress(int strip, const uchar *const *rows, qsizetype rowBytes, int scratch,
                             ImageProblem *problem)
{
    if (m_upright) {
        m_upright->store(strip * kBandHeight, kBandHeight, rows);
        return true;
    }
    const int first = strip * rowsPerStrip();
    const int end = std::min(m_layout.stored.height(), first + rowsPerStrip());
    // The buffer belongs to the scratch slot, not to the strip: two calls running at once need
    // different slots.
    std::vector<uchar> &bytes = m_scratch[size_t(scratch)];
    bytes.resize(size_t(end - first) * size_t(m_file->stride()));
    m_file->fill(
        first, end,
        [&](int y, uchar *out) {
            // `rows` begins at the strip's first row while y counts from the top of the picture,
            // hence y - first.
            PixelRowSource::readLine(rows[y - first], m_layout.stored.width(), rowBytes,
                                     m_layout.resultFormat, m_file->pixels(), out);
        },
        bytes.data());
    // Rows lie bottom-up, so the strip's last row has its lowest offset. Of 100 rows, strip 1
    // (rows 64 to 99) begins right behind the header, and strip 0 begins 36 strides further on, at
    // the place of row 63.
    if (m_staged->writeAt(m_file->rowOffset(end - 1), bytes.data(), bytes.size()))
        return true;
    *problem = m_staged->failure().problem;
    return false;
}

std::optional<ImageWriteResult> BmpBandWriter::refused() const
{
    if (m_staged && !m_staged->isGood())
        return m_staged->failure();
    return std::nullopt;
}

BandWriter::Output BmpBandWriter::finish(QImage whole)
{
    Output output;
    if (m_inPlace) {
        // Every row is in the file: it goes in place as it is.
        output.written = m_staged->commit();
        return output;
    }
    const QImage picture = m_upright ? m_upright->take() : std::move(whole);
    // A view of the picture's pixels, which stay until it is written.
    const QImage view = ImageFileWriter::encoderView(picture, m_layout.job->writing);
    // Its rows straight into the file, as the bands' are.
    SafeFileWriter::StagedFile file(m_layout.job->target.path);
    QString error;
    const bool made = file.isGood() && BmpEncoder::encodeInto(
                                           view,
                                           [&file](qint64 at, const uchar *data, size_t size) {
                                               return file.writeAt(at, data, size);
                                           },
                                           0, &error, m_layout.turn());
    // The commit happens only when every piece was written. A file still good after a failed
    // encoding means that the encoder refused the picture, so its error text is the reason.
    output.written = made            ? file.commit()
                     : file.isGood() ? ImageWriteResult::failure(error)
                                     : file.failure();
    return output;
}
