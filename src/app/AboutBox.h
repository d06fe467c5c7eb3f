#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;

// The About box: the application's name and version, the libraries it is built with and their
// licences, and a link to the help page.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    struct Library
    {
        QString name;
        QString version; // empty where the build does not tell
        QString licence;
    };
    using TextForKey = std::function<QString(const QString &key)>;

    AboutBox(TextForKey textForKey, QWidget *parent = nullptr);

    // The libraries the program links, with their licences; Qt's version is the one running.
    static std::vector<Library> libraries();

    // Texts in the language in use (set again when the box is shown once more).
    void setLocalizedStrings();

    QLabel *versionLabel() const { return m_version; }
    QLabel *librariesLabel() const { return m_libraries; }
    QLabel *helpLink() const { return m_helpLink; }

Q_SIGNALS:
    // The help page link was chosen.
    void helpRequested();

protected:
    // The link takes the colours of a new palette (the dark look's).
    void changeEvent(QEvent *event) override;

private:
    TextForKey m_text;
    QLabel *m_title = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_librariesTitle = nullptr;
    QLabel *m_libraries = nullptr;
    QLabel *m_helpLink = nullptr;
    class QPushButton *m_ok = nullptr;
};
