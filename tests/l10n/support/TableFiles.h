#pragma once

#include <QString>
#include <QStringList>

// Writes small language tables into a test folder.
namespace TableFiles {

// A property list holding `entries` as key, text, key, text, ...
QByteArray plist(const QStringList &entries);
// Writes `content` to `dir`/`name` and returns the path.
QString write(const QString &dir, const QString &name, const QByteArray &content);

} // namespace TableFiles
