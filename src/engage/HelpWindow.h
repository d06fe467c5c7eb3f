#pragma once

#include "engage/LinkOpener.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>

// The help that comes with the application, shown in a window of its own, so that Help and F1
// answer on a desktop without a web browser. Links out of the page go to the desktop's opener.
class HelpWindow : public QDialog
{
    Q_OBJECT
public:
    HelpWindow(LinkOpener opener, const QString &closeText, QWidget *window);

    // Shows the local page `path`; false when it cannot be read, so the caller says so.
    bool showPage(const QString &path);
    // The close button's title, in the language in use.
    void setCloseText(const QString &text);
    QTextBrowser *browser() const { return m_browser; }

private:
    LinkOpener m_opener;
    QPointer<QTextBrowser> m_browser;
    QPointer<QPushButton> m_close;
};
