#pragma once

#include <QByteArray>
#include <QString>

// Text taken from inside a file (a chunk's type, a profile's description, a camera's name, a
// decoder's message quoting the file) as messages show it: control characters, which could
// move a terminal's cursor, clear it or end a line of a log, are written out as escapes.
namespace FileText {

// C0 and C1 controls, DEL and the bidirectional overrides as \xNN or \uNNNN.
QString escaped(const QString &text);
// Bytes read as Latin-1, then escaped.
QString escapedLatin1(const QByteArray &bytes);

} // namespace FileText
