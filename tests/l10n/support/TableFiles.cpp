/*
 * Builds small property lists in memory and puts them on disk for tests; the two steps are
 * separate, so a test can also write content that is not a valid table.
 */
#include "support/TableFiles.h"

#include <QDir>
#include <QFile>

namespace TableFiles {

QByteArray plist(const QStringList &entries)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    // Takes two entries at a time; a last key without a text is left out.
    for (qsizetype i = 0; i + 1 < entries.size(); i += 2) {
        xml += "\t<key>" + entries.at(i).toHtmlEscaped().toUtf8() + "</key>\n";
        xml += "\t<string>" + entries.at(i + 1).toHtmlEscaped().toUtf8() + "</string>\n";
    }
    xml += "</dict>\n</plist>\n";
    return xml;
}

QString write(const QString &dir, const QString &name, const QByteArray &content)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // Ends the whole test program, so callers need not check the returned path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

} // namespace TableFiles
