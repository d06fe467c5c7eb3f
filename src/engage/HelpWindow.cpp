/*
 * Shows local help pages in a text browser inside a non-modal dialog. showPage() loads a file, and
 * clicked links either load another page in the same browser or go to the opener handed to the
 * constructor. showPage() does not show the window itself, which stays with the caller.
 */
#include "engage/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(LinkOpener opener, const QString &closeText, QWidget *window)
    : QDialog(window), m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowModality(Qt::NonModal);
    resize(640, 560);
    auto *layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // The page brings its own dark text, so it is read on paper white whatever the theme.
    m_browser->setStyleSheet(
        QStringLiteral("QTextBrowser { background: #ffffff; color: #222222; }"));
    // Stops the browser from following links itself, so the handler below alone decides where each
    // one goes.
    m_browser->setOpenLinks(false);
    // Relative links are resolved against the current page: "tips.html" on /help/index.html loads
    // /help/tips.html. Without an opener, outside links do nothing.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // Another page of the help stays here; anything else is the desktop's.
        if (url.isLocalFile() || url.isRelative())
            m_browser->setSource(m_browser->source().resolved(url));
        else if (m_opener)
            m_opener(url);
    });
    layout->addWidget(m_browser);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_close = buttons->button(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("btnCloseHelp"));
    setCloseText(closeText);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

// An empty text keeps the title the button already has, at first Qt's standard one.
void HelpWindow::setCloseText(const QString &text)
{
    if (!text.isEmpty())
        m_close->setText(text);
}

bool HelpWindow::showPage(const QString &path)
{
    // Failing here leaves the previous page and window title untouched.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return false;
    m_browser->setSource(QUrl::fromLocalFile(path));
    // The title comes from the loaded document, so it can be read only after setSource().
    setWindowTitle(m_browser->documentTitle());
    // A readable page without text also counts as a failure, although it has already replaced the
    // previous one.
    return !m_browser->toPlainText().isEmpty();
}
