#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The photos of a batch as a scheduler hands them over: a list file (or standard input) with a
// name a line or NUL-separated, and a stable share of that list per task.
namespace PhotoList {

struct Name
{
    QString path;     // as shown and as the output's name is made from
    QByteArray bytes; // the name as stored, when `path` cannot name the file (not UTF-8)
};

// The names of `file` ("-": standard input), empty entries skipped; std::nullopt, with the
// reason in `error`, when it cannot be read.
std::optional<QList<Name>> read(const QString &file, bool nullSeparated, QString *error);

// The name a list entry or an argument stands for.
Name fromBytes(const QByteArray &bytes);

// The share (1 to `count`) a photo falls in. It depends on the photo's name alone, so every task
// puts it in the same share whatever the order of the list or the machine; photos whose outputs
// would be named alike fall in the same share, where the batch sees that they collide.
int shardOf(const Name &name, int count);

} // namespace PhotoList
