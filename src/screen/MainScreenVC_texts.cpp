// Texts of the current language on the screen's controls, and the look of the action buttons.
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "l10n/ScreenTexts.h"
#include "screen/MainScreenVC.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"

#include <QAbstractButton>
#include <QLabel>

void MainScreenVC::setLocalizedStrings()
{
    if (!m_view)
        return;
    // The screen's sheets and panels (export options, tips, rate sheet) belong to its window.
    QWidget *root = m_view->window();
    for (const ScreenTexts::Entry &entry : ScreenTexts::entries) {
        const QString text = localizedText(entry.key);
        for (QObject *target : root->findChildren<QObject *>(QString::fromLatin1(entry.outlet))) {
            if (entry.property == ScreenTexts::Property::ToolTip) {
                if (auto *widget = qobject_cast<QWidget *>(target))
                    widget->setToolTip(text);
            } else if (auto *label = qobject_cast<QLabel *>(target)) {
                label->setText(text);
            } else if (auto *button = qobject_cast<QAbstractButton *>(target)) {
                button->setText(text);
            }
        }
    }
    m_panel->setTexts([this](const char *key) { return localizedText(key); });
    if (m_document->photoFile())
        setupBottomSummaryInfo();
    if (m_comforts)
        m_comforts->setLocalizedStrings();
    setButtonsHighlightColor(m_ui.btnApply);
    setButtonsHighlightColor(m_ui.btnReset);
}

void MainScreenVC::setButtonsHighlightColor(HoverButton *button)
{
    if (!button || button->text().isEmpty())
        return;
    // Only the coloured kind is restyled: layer-backed, no image, the highlight colour, corner
    // radius 4; the button draws its title white and centred in the system font.
    if (button->tag() != HighlightButton::kTagColoured)
        return;
    button->setWantsLayer(true);
    button->setIcon(QIcon());
    button->setLayerBackgroundColor(QColor::fromRgbF(75 / 255.0f, 78 / 255.0f, 190 / 255.0f, 0.8f));
    button->setLayerCornerRadius(4.0);
}
