/*
 * Describes a byte sequence as a list of pieces, each a range of one original array or a small
 * array of its own, and reads it back either joined or through a random-access device. The append
 * calls grow the list and the running size together. The device keeps its own copy of the splice,
 * so pieces appended later do not reach it, and it finds a read position by binary search over the
 * piece starts.
 */
#include "imagefiles/SplicedBytes.h"

#include <algorithm>
#include <cstring>

namespace {

class SplicedDevice : public QIODevice
{
public:
    explicit SplicedDevice(const SplicedBytes &bytes) : m_bytes(bytes)
    {
        qsizetype start = 0;
        for (const SplicedBytes::Piece &piece : m_bytes.pieces()) {
            m_starts.append(start);
            start += piece.length;
        }
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        qint64 at = pos();
        const QList<SplicedBytes::Piece> &pieces = m_bytes.pieces();
        // The piece holding `at`: the last one starting at or before it.
        qsizetype index =
            std::upper_bound(m_starts.cbegin(), m_starts.cend(), at) - m_starts.cbegin() - 1;
        // With pieces of 10 and 5 bytes the starts are 0 and 10, so position 12 gives index 1 and
        // `within` 2. An empty splice gives index -1 and reads nothing; at the end `take` is 0 and
        // the loop runs out.
        while (done < maxSize && index >= 0 && index < pieces.size()) {
            const SplicedBytes::Piece &piece = pieces.at(index);
            const qint64 within = at - m_starts.at(index);
            const qint64 take = std::min<qint64>(piece.length - within, maxSize - done);
            if (take > 0) {
                const char *source = piece.own.isEmpty()
                                         ? m_bytes.original().constData() + piece.offset
                                         : piece.own.constData();
                std::memcpy(data + done, source + within, size_t(take));
                done += take;
                at += take;
            }
            ++index;
        }
        return done;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    SplicedBytes m_bytes;
    QList<qsizetype> m_starts;
};

} // namespace

SplicedBytes::SplicedBytes(const QByteArray &bytes) : m_original(bytes)
{
    appendRange(0, bytes.size());
}

SplicedBytes SplicedBytes::over(const QByteArray &bytes)
{
    SplicedBytes splice;
    splice.m_original = bytes;
    return splice;
}

void SplicedBytes::appendRange(qsizetype offset, qsizetype length)
{
    // The offset is clamped first because the length's limit depends on it: range (90, 30) of 100
    // bytes keeps 10.
    offset = std::clamp<qsizetype>(offset, 0, m_original.size());
    length = std::clamp<qsizetype>(length, 0, m_original.size() - offset);
    if (length == 0)
        return;
    // Neighbouring ranges join, so a file that loses nothing stays one piece.
    if (!m_pieces.isEmpty() && m_pieces.back().own.isEmpty() &&
        m_pieces.back().offset + m_pieces.back().length == offset) {
        m_pieces.back().length += length;
    } else {
        m_pieces.append({offset, length, {}});
    }
    m_size += length;
}

void SplicedBytes::appendBytes(const QByteArray &bytes)
{
    // An empty `own` marks a range of the original, so an empty piece must never be stored as
    // bytes of its own.
    if (bytes.isEmpty())
        return;
    m_pieces.append({0, bytes.size(), bytes});
    m_size += bytes.size();
}

QByteArray SplicedBytes::toByteArray() const
{
    // One piece covering everything returns the original, which shares its data instead of being
    // copied.
    if (m_pieces.size() == 1 && m_pieces.front().own.isEmpty() && m_pieces.front().offset == 0 &&
        m_pieces.front().length == m_original.size())
        return m_original;
    QByteArray joined;
    joined.reserve(m_size);
    for (const Piece &piece : m_pieces)
        joined.append(piece.own.isEmpty() ? m_original.constData() + piece.offset
                                          : piece.own.constData(),
                      piece.length);
    return joined;
}

std::unique_ptr<QIODevice> SplicedBytes::newDevice() const
{
    return std::make_unique<SplicedDevice>(*this);
}
