/*
 * Writes one compact JSON object per line to a file or to standard output. open() prepares the
 * device and hands back the object, and write() sends what encode() builds.
 */
#include "cli/StatusLines.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

std::unique_ptr<StatusLines> StatusLines::open(const QString &path, QString *error)
{
    std::unique_ptr<StatusLines> lines(new StatusLines);
    const bool opened =
        path == QLatin1String("-")
            ? lines->m_file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
            : (lines->m_file.setFileName(path),
               lines->m_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The message is made while the object still exists, since it holds the error text.
    if (!opened) {
        *error =
            QStringLiteral("cannot write the status file %1: %2").arg(path, lines->errorString());
        return nullptr;
    }
    return lines;
}

QByteArray StatusLines::encode(const Line &line)
{
    // Indexed by the status value, so the order must match the enum.
    static const char *const names[] = {"written", "kept", "failed"};
    QJsonObject object{
        {QStringLiteral("input"), line.input},
        {QStringLiteral("output"), line.output},
        {QStringLiteral("status"), QLatin1String(names[int(line.status)])},
        {QStringLiteral("reason"), line.reason},
        {QStringLiteral("milliseconds"), line.milliseconds},
    };
    // A negative number leaves the key out; 0 is still written.
    if (line.bytes >= 0)
        object.insert(QStringLiteral("bytes"), line.bytes);
    if (line.faces >= 0)
        object.insert(QStringLiteral("faces"), line.faces);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool StatusLines::write(const Line &line)
{
    const QByteArray text = encode(line);
    // Flushing after each line lets a reader follow along.
    return m_file.write(text) == text.size() && m_file.flush();
}
