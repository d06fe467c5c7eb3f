// Texts of the current language on the screen's controls, and the look of the action buttons.
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "l10n/ScreenTexts.h"
#include "screen/MainScreenVC.h"
#include "screen/SettingsPanel.h"

#include <QAbstractButton>
#include <QLabel>

void MainScreenVC::setLocalizedStrings()
{
    if (!m_view)
        return;
    for (const ScreenTexts::Entry &entry : ScreenTexts::entries) {
        // Controls that this screen does not have are left out.
        QObject *target = m_view->findChild<QObject *>(QString::fromLatin1(entry.outlet));
        if (!target)
            continue;
        const QString text = localizedText(entry.key);
        if (entry.property == ScreenTexts::Property::ToolTip) {
            if (auto *widget = qobject_cast<QWidget *>(target))
                widget->setToolTip(text);
        } else if (auto *label = qobject_cast<QLabel *>(target)) {
            label->setText(text);
        } else if (auto *button = qobject_cast<QAbstractButton *>(target)) {
            button->setText(text);
        }
    }
    m_panel->setTexts([this](const char *key) { return localizedText(key); });
    setButtonsHighlightColor(btnApply);
    setButtonsHighlightColor(btnReset);
}

void MainScreenVC::setButtonsHighlightColor(HoverButton *button)
{
    if (!button || button->text().isEmpty())
        return;
    if (button->tag() != 107)
        return;
    button->setIcon(QIcon());
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgba(75, 78, 190, 204);"
                       " border-radius: 4px; color: white; font-weight: normal;"
                       " padding: 4px 10px; }"
                       "QPushButton:hover { background-color: rgba(95, 98, 215, 230); }"
                       "QPushButton:pressed { background-color: rgba(60, 62, 160, 230); }"));
}
