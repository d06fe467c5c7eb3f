/*
 * Fills the places in a single pass from left to right, so a "%@" inside an argument is copied as
 * plain text.
 */
#include "l10n/LocalizedFormat.h"

namespace LocalizedFormat {

QString format(const QString &text, const QStringList &arguments)
{
    QString result;
    result.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A "%" at the very end has no specifier; testing for it here also keeps the read of the
        // next character in range.
        if (c != QLatin1Char('%') || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const QChar specifier = text.at(i + 1);
        if (specifier == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
        } else if ((specifier == QLatin1Char('@') || specifier == QLatin1Char('d')) &&
                   next < arguments.size()) {
            result += arguments.at(next++);
            ++i;
        } else {
            // Copies just the "%"; the next round copies the character after it, so "%@ of %d"
            // with only "3" gives "3 of %d".
            result += c;
        }
    }
    return result;
}

} // namespace LocalizedFormat
