#include "cli/LocalizedReasons.h"

#include "cli/RenderCommand.h"
#include "l10n/LanguageTables.h"

#include <QLocale>
#include <new>

namespace LocalizedReasons {

QString notEnoughMemory()
{
    // Looked up once, as a run starts (RenderCommand asks before any work): reporting a shortage
    // must not need memory for reading the language tables.
    static const QString text = [] {
        const QString english = QStringLiteral("there is not enough memory free.");
        try {
            LanguageTables tables({}, [] {
                const QLocale system = QLocale::system();
                // The C locale asks for no language: the tables' own fallback, without a remark.
                return system.language() == QLocale::C ? QStringList{QStringLiteral("en")}
                                                       : system.uiLanguages();
            });
            const QString found =
                tables.getLocalizedStringForKey(QStringLiteral("REASON_NOT_ENOUGH_MEMORY"));
            return found == LanguageTables::missingText ? english : found;
        } catch (const std::bad_alloc &) {
            return english;
        }
    }();
    return text;
}

QString shown(int exitCode, const QString &message)
{
    if (exitCode != RenderExit::OutOfMemory)
        return message;
    return message.isEmpty() ? notEnoughMemory()
                             : QStringLiteral("%1 (%2)").arg(notEnoughMemory(), message);
}

} // namespace LocalizedReasons
