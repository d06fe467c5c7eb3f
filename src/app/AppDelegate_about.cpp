// Help > About.
#include "app/AboutBox.h"
#include "app/AppDelegate.h"
#include "app/MainWinController.h"

// Closing the box deletes it and so clears the QPointer `m_aboutBox`; the next call then builds a
// new one. While it is open the same box is reused, and only its texts are set again.
void AppDelegate::orderFrontStandardAboutPanel(QObject *)
{
    if (!m_aboutBox) {
        QWidget *window = m_myWindowController ? m_myWindowController->windowMain() : nullptr;
        m_aboutBox = new AboutBox(
            [this](const QString &key) { return getLocalizedStringForKey(key); }, window);
        m_aboutBox->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_aboutBox, &AboutBox::helpRequested, this, [this] { showHelp(m_aboutBox); });
    } else {
        m_aboutBox->setLocalizedStrings();
    }
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}
