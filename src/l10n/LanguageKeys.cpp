/*
 * Joins the header's key arrays into one list and answers membership questions from it.
 */
#include "l10n/LanguageKeys.h"

namespace LanguageKeys {

QStringList allKeys()
{
    QStringList keys;
    keys.reserve(int(keyTable.size() + recommendedAppDescriptionKeys.size() +
                     exportProgressKeys.size() + photoProblemKeys.size() + haloFreeKeys.size() +
                     redactionStyleKeys.size() + comfortKeys.size() + exportShareKeys.size() +
                     faceKeys.size()));
    // The arrays are appended one after another without removing duplicates. A new array in the
    // header needs its own loop here, or isKnownKey() will not recognise its keys.
    for (const char *key : keyTable)
        keys << QString::fromLatin1(key);
    for (const char *key : recommendedAppDescriptionKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : exportProgressKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : photoProblemKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : haloFreeKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : redactionStyleKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : comfortKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : exportShareKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : faceKeys)
        keys << QString::fromLatin1(key);
    for (const char *key : accessibilityKeys)
        keys << QString::fromLatin1(key);
    return keys;
}

bool isKnownKey(const QString &key)
{
    // Built once, on the first call, and kept for the life of the program. The lookup is a linear,
    // case-sensitive scan.
    static const QStringList keys = allKeys();
    return keys.contains(key);
}

} // namespace LanguageKeys
