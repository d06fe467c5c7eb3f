/*
 * Combines a looked-up text with the application's name in the order the entry's form asks for.
 */
#include "l10n/MenuTexts.h"

#include "l10n/LocalizedFormat.h"

namespace MenuTexts {

QString compose(const Entry &entry, const QString &text, const QString &appName)
{
    switch (entry.form) {
    case Form::Text:
        return text;
    case Form::TextThenName:
        return LocalizedFormat::format(QStringLiteral("%@ %@"), {text, appName});
    case Form::NameThenText:
        return LocalizedFormat::format(QStringLiteral("%@ %@"), {appName, text});
    case Form::TextColonDash:
        return LocalizedFormat::format(QStringLiteral("%@ :-"), {text});
    }
    // Reached only for a value outside the enumerators; without a default case, compilers can warn
    // about a form the switch leaves out.
    return text;
}

} // namespace MenuTexts
