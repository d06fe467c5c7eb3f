/*
 * Reads a whole photo list from a file or standard input into names, and gives a name its share of
 * a split batch. Each entry passes through fromBytes(), which keeps the raw bytes only when the
 * decoded path cannot reproduce them. shardOf() goes back to those stored bytes, cuts them to the
 * base name and hashes that, so no state is shared between calls.
 */
#include "cli/PhotoList.h"

#include <QFile>
#include <QFileInfo>

namespace PhotoList {

namespace {

// FNV-1a with a final mix: the same on every machine and run, unlike qHash.
quint64 stableHash(const QByteArray &bytes)
{
    quint64 hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    // The low bits of a product depend only on the low bits of its factors, and a remainder by 2,
    // 4 or 8 sees nothing else; folding the high half down lets every bit count.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

// The stored name's last part without its last extension, as the output's name is made.
QByteArray baseName(const QByteArray &bytes)
{
    QByteArray name = bytes.mid(bytes.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    // A dot in first place is part of the name: ".scan" stays whole, while "a/b.tar.jpg" becomes
    // "b.tar".
    if (dot > 0)
        name.truncate(dot);
    return name;
}

} // namespace

Name fromBytes(const QByteArray &bytes)
{
    Name name{QFile::decodeName(bytes), {}};
    if (QFile::encodeName(name.path) != bytes)
        name.bytes = bytes;
    return name;
}

std::optional<QList<Name>> read(const QString &file, bool nullSeparated, QString *error)
{
    QFile list;
    const bool opened = file == QLatin1String("-")
                            ? list.open(stdin, QIODevice::ReadOnly)
                            : (list.setFileName(file), list.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("cannot read the list %1: %2").arg(file, list.errorString());
        return std::nullopt;
    }
    const QByteArray all = list.readAll();
    if (list.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read the list %1: %2").arg(file, list.errorString());
        return std::nullopt;
    }
    QList<Name> names;
    for (const QByteArray &entry : all.split(nullSeparated ? '\0' : '\n')) {
        if (!entry.isEmpty())
            names << fromBytes(entry);
    }
    return names;
}

int shardOf(const Name &name, int count)
{
    const QByteArray stored = name.bytes.isEmpty() ? QFile::encodeName(name.path) : name.bytes;
    // `count` must be at least 1, or this divides by zero. The remainder runs from 0 to count - 1:
    // a hash of 10 with 4 shares leaves 2, so share 3.
    return int(stableHash(baseName(stored)) % quint64(count)) + 1;
}

} // namespace PhotoList
