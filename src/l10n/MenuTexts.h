#pragma once

#include <QString>
#include <array>

// Texts of the application's menu items and of the recommended-applications window. They are
// set once at the end of start-up; a later language switch leaves them as they are.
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

inline constexpr std::array<Entry, 12> entries{{
    {"btnOpenOnMenu", Kind::MenuItem, "OPEN", Form::Text},
    {"btnDeleteOnMenu", Kind::MenuItem, "DELETE", Form::Text},
    {"btnSaveOnMenu", Kind::MenuItem, "SAVE", Form::Text},
    {"menuFile", Kind::Menu, "FILE", Form::Text},
    {"menuHelp", Kind::Menu, "HELP", Form::Text},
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
