#pragma once

#include "engage/LinkOpener.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class PhotoFile;
class QMessageBox;
class QWidget;

// What the editing screen needs from the application, handed in by whoever makes the screen
// (the main window controller) instead of being fetched from the application object. A member
// left empty falls back to a stand-alone behaviour, as a screen made by a test needs.
struct ScreenServices
{
    // The text of a language key in the table in use. Empty: the key itself.
    std::function<QString(const QString &key)> text;
    // Shows a window-modal warning over `window` with the text, the informative text and one
    // button titled okTitle; returns the alert, which deletes itself when it closes. Empty: a
    // plain window-modal message box.
    std::function<QMessageBox *(QWidget *window, const QString &text,
                                const QString &informativeText, const QString &okTitle)>
        alert;
    // The record of the photo the screen took in (its properties read once, at intake).
    std::function<void(const std::shared_ptr<PhotoFile> &record)> photoTaken;
    // The screen waits for a photo (true) or has one (false).
    std::function<void(bool disabled)> uiDisabledChanged;
    // Opens a link on the desktop (the rate button's and the rate sheet's page); whether an
    // application took it. Empty: the desktop's own opening.
    LinkOpener openLink;
    // The application's own page, where it is rated. Empty: none.
    std::function<QUrl()> ownStorePage;
};

// The window-modal warning every alert of the screen uses, deleted when it closes.
QMessageBox *windowModalAlert(QWidget *window, const QString &text, const QString &informativeText,
                              const QString &okTitle);
