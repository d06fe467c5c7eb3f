#pragma once

#include <QString>
#include <array>

// The language menu: the tag of each item picks the table it switches to. The titles are each
// language's own name for itself, so a user can find theirs whatever language is showing.
namespace LanguageMenu {

struct Item
{
    int tag;
    const char *resource; // table name without ".plist", in the "l10n" resource folder
    const char *title;    // UTF-8
};

inline constexpr std::array<Item, 5> items{{
    {0, "BrushVeil_EN", "English"},
    {1, "BrushVeil_FR", "Français"},
    {2, "BrushVeil_DE", "Deutsch"},
    {3, "BrushVeil_CN", "中文"},
    {4, "BrushVeil_JA", "日本語"},
}};

// The table an item's tag selects; any tag outside the menu selects English.
QString resourceForTag(int tag);
// The resource's file name on disk: "BrushVeil_DE" -> "BrushVeil_DE.plist".
QString fileNameForTag(int tag);

} // namespace LanguageMenu
