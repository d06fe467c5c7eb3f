#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// Reads XML property lists whose root object is a dictionary of strings, the form of the
// language tables. A file that is not such a list is refused as a whole (std::nullopt) and the
// reason goes to the log: a half-read table would show a mix of texts and "(null)".
namespace PropertyListReader {

using StringDictionary = QHash<QString, QString>;

std::optional<StringDictionary> readStringDictionary(const QString &path);

// `source` names the data in the log line; `error`, when given, receives the reason of a refusal.
std::optional<StringDictionary> parseStringDictionary(const QByteArray &xml, const QString &source,
                                                      QString *error = nullptr);

} // namespace PropertyListReader
