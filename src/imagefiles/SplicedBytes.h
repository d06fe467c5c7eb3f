#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <memory>

// A read-only device over a file's bytes with some ranges left out and small replacements put
// in, without copying the file: the decoders see a cleaned-up file while the bytes that were
// read once stay the one copy in memory.
class SplicedBytes
{
public:
    SplicedBytes() = default;
    // The whole of `bytes`, unchanged.
    explicit SplicedBytes(const QByteArray &bytes);
    // An empty splice over `bytes` (no pieces yet).
    static SplicedBytes over(const QByteArray &bytes);

    // Pieces are appended in order: a range of the original, or bytes of their own.
    void appendRange(qsizetype offset, qsizetype length);
    void appendBytes(const QByteArray &bytes);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const QByteArray &original() const { return m_original; }
    // The spliced bytes as one array (a copy unless nothing was left out).
    QByteArray toByteArray() const;

    // A device reading the spliced bytes, open for reading.
    std::unique_ptr<QIODevice> newDevice() const;

    struct Piece
    {
        qsizetype offset = 0; // into the original, or into `own`
        qsizetype length = 0;
        QByteArray own; // empty: a range of the original
    };
    const QList<Piece> &pieces() const { return m_pieces; }

private:
    QByteArray m_original;
    QList<Piece> m_pieces;
    qsizetype m_size = 0;
};
