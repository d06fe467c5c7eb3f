/*
 * Rewrites control characters as visible hex digits, one UTF-16 unit at a time, and passes the
 * others through, backslashes included.
 */
#include "imagefiles/FileText.h"

namespace FileText {

namespace {

bool isControl(char32_t c)
{
    // The bidirectional embeddings, overrides and isolates reorder what follows them.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            result += c;
        else if (u <= 0xFF)
            result += QStringLiteral("\\x") +
                      QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            result += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return result;
}

QString escapedLatin1(const QByteArray &bytes)
{
    return escaped(QString::fromLatin1(bytes));
}

} // namespace FileText
