#pragma once

#include <QString>
#include <array>

// Texts of the application's menu titles and items and of the recommended-applications window,
// set at the end of start-up and again at every language switch. The Edit, View and Brush items
// come from the screen's own table; the language items and the applications' names are names.
namespace MenuTexts {

enum class Kind
{
    MenuItem,
    Menu,
    Label,
    Button
};

// How the item's text is made from the key's text and the application's name.
enum class Form
{
    Text,          // the key's text
    TextThenName,  // "%@ %@": text, name ("About BrushVeil")
    NameThenText,  // "%@ %@": name, text ("BrushVeil Help")
    TextColonDash, // "%@ :-": text
};

struct Entry
{
    const char *outlet;
    Kind kind;
    const char *key;
    Form form;
};

inline constexpr std::array<Entry, 21> entries{{
    {"btnOpenOnMenu", Kind::MenuItem, "OPEN", Form::Text},
    {"btnDeleteOnMenu", Kind::MenuItem, "DELETE", Form::Text},
    {"btnSaveOnMenu", Kind::MenuItem, "SAVE", Form::Text},
    {"btnSaveAsOnMenu", Kind::MenuItem, "SAVE_AS", Form::Text},
    {"menuFile", Kind::Menu, "FILE", Form::Text},
    {"menuOpenRecent", Kind::Menu, "OPEN_RECENT", Form::Text},
    {"clearRecent", Kind::MenuItem, "CLEAR_RECENT", Form::Text},
    {"menuEdit", Kind::Menu, "EDIT", Form::Text},
    {"menuView", Kind::Menu, "VIEW", Form::Text},
    {"menuBrush", Kind::Menu, "BRUSH", Form::Text},
    {"menuLanguage", Kind::Menu, "LANGUAGE", Form::Text},
    {"menuHelp", Kind::Menu, "HELP", Form::Text},
    {"btnTipsApp", Kind::MenuItem, "MENU_TIPS", Form::Text},
    {"btnRateApp", Kind::MenuItem, "RATEUS_TITLE", Form::Text},
    {"btnAboutApp", Kind::MenuItem, "ABOUT", Form::TextThenName},
    {"btnQuitApp", Kind::MenuItem, "QUIT", Form::TextThenName},
    {"btnHelpApp", Kind::MenuItem, "HELP", Form::NameThenText},
    {"btnRecommendedApps", Kind::MenuItem, "RECOMMENDED_APPS", Form::TextColonDash},
    {"lblRecommendedTitle", Kind::Label, "RECOMMENDED_APPS", Form::Text},
    {"btnQuitAppPromotion", Kind::Button, "QUIT", Form::Text},
    {"lblDontRemind", Kind::Label, "DONT_REMIND_AGAIN", Form::Text},
}};

// The entry's text from the key's looked-up text and the application's name.
QString compose(const Entry &entry, const QString &text, const QString &appName);

} // namespace MenuTexts
