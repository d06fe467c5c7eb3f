#include "cli/LocalizedReasons.h"

#include "cli/RenderCommand.h"
#include "l10n/LanguageTables.h"

#include <QLocale>

namespace LocalizedReasons {

QString notEnoughMemory()
{
    static LanguageTables tables({}, [] {
        const QLocale system = QLocale::system();
        // The C locale asks for no language: the tables' own fallback, without a remark.
        return system.language() == QLocale::C ? QStringList{QStringLiteral("en")}
                                               : system.uiLanguages();
    });
    const QString text =
        tables.getLocalizedStringForKey(QStringLiteral("REASON_NOT_ENOUGH_MEMORY"));
    return text == LanguageTables::missingText ? QStringLiteral("there is not enough memory free.")
                                               : text;
}

QString shown(int exitCode, const QString &message)
{
    if (exitCode != RenderExit::OutOfMemory)
        return message;
    return message.isEmpty() ? notEnoughMemory()
                             : QStringLiteral("%1 (%2)").arg(notEnoughMemory(), message);
}

} // namespace LocalizedReasons
