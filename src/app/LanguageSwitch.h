#pragma once

#include <QString>
#include <memory>

class LanguageTables;

// The language every text of the application speaks: the tables and their lookup, the language
// chosen last time at start-up, and the Language menu's switch, remembered for the next run.
class LanguageSwitch
{
public:
    LanguageSwitch();
    ~LanguageSwitch();

    // The tables, then the language the user chose last time over the system's.
    void loadAtLaunch();
    // A Language menu item's tag; a tag of no item is not remembered.
    void switchTo(int tag);

    QString textForKey(const QString &key) const;
    // The key's text, or `text` where the table has none.
    QString text(const QString &key, const QString &text = {}) const;
    LanguageTables &tables() const { return *m_tables; }

private:
    std::unique_ptr<LanguageTables> m_tables;
};
