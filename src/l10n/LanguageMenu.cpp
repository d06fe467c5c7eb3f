/*
 * Turns a menu tag into a table's file name by scanning the item list; unknown tags get the first
 * item, so English must stay first.
 */
#include "l10n/LanguageMenu.h"

namespace LanguageMenu {

QString resourceForTag(int tag)
{
    for (const Item &item : items) {
        if (item.tag == tag)
            return QString::fromLatin1(item.resource);
    }
    return QString::fromLatin1(items.front().resource);
}

QString fileNameForTag(int tag)
{
    return resourceForTag(tag) + QStringLiteral(".plist");
}

} // namespace LanguageMenu
