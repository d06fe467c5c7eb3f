/*
 * Opens a warning box that blocks input to its window but not the calling code; the returned
 * pointer is valid only until the box closes and deletes itself.
 */
#include "screen/ScreenServices.h"

#include <QMessageBox>

QMessageBox *windowModalAlert(QWidget *window, const QString &text, const QString &informativeText,
                              const QString &okTitle)
{
    auto *alert =
        new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, window);
    alert->setInformativeText(informativeText);
    alert->addButton(okTitle, QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    return alert;
}
