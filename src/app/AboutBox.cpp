/*
 * Builds a dialog once in its constructor and fills its translated texts through
 * setLocalizedStrings, which looks each key up with the function the caller handed in. A new
 * language or palette runs setLocalizedStrings again on the same labels, while the table of
 * libraries is written once and stays as it is. A click on the help link leaves the box only as
 * the helpRequested signal, so showing the help is up to whoever connects to it.
 */
#include "app/AboutBox.h"

#include "base/ResourcePaths.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

// The function must not be empty, since it is called before the constructor returns, and whatever
// it captures must live as long as the box.
AboutBox::AboutBox(TextForKey textForKey, QWidget *parent)
    : QDialog(parent), m_text(std::move(textForKey))
{
    setObjectName(QStringLiteral("aboutBox"));
    // Closing only hides the box, so a pointer to it stays good and the same box can be shown
    // again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    const QString iconPath = ResourcePaths::resourcePath(QStringLiteral("icons/brushveil.svg"));
    // Without the icon file the row holds the names alone, and the window keeps its default icon.
    if (QFile::exists(iconPath)) {
        auto *icon = new QLabel(this);
        icon->setPixmap(QIcon(iconPath).pixmap(64, 64));
        head->addWidget(icon, 0, Qt::AlignTop);
        setWindowIcon(QIcon(iconPath));
    }
    auto *names = new QVBoxLayout;
    m_title = new QLabel(QCoreApplication::applicationName(), this);
    m_title->setObjectName(QStringLiteral("aboutName"));
    QFont titleFont = m_title->font();
    // A label font of 10 points becomes 16 points here.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(m_title);
    names->addWidget(m_version);
    names->addStretch();
    head->addLayout(names, 1);
    layout->addLayout(head);

    m_librariesTitle = new QLabel(this);
    m_librariesTitle->setObjectName(QStringLiteral("aboutLibrariesTitle"));
    m_librariesTitle->setWordWrap(true);
    layout->addSpacing(6);
    layout->addWidget(m_librariesTitle);

    m_libraries = new QLabel(this);
    m_libraries->setObjectName(QStringLiteral("aboutLibraries"));
    m_libraries->setTextFormat(Qt::RichText);
    m_libraries->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QString rows;
    for (const Library &library : libraries()) {
        // An empty version leaves the name alone, without a trailing space. Both parts are escaped
        // because the label reads its text as HTML.
        const QString name =
            library.version.isEmpty()
                ? library.name.toHtmlEscaped()
                : library.name.toHtmlEscaped() + QLatin1Char(' ') + library.version.toHtmlEscaped();
        // One arg call fills both places in a single pass, so a percent sign followed by a digit
        // inside a name is not taken for a place marker.
        rows += QStringLiteral("<tr><td style=\"padding-right:18px\">%1</td><td>%2</td></tr>")
                    .arg(name, library.licence.toHtmlEscaped());
    }
    m_libraries->setText(QStringLiteral("<table>") + rows + QStringLiteral("</table>"));
    layout->addWidget(m_libraries);

    m_helpLink = new QLabel(this);
    m_helpLink->setObjectName(QStringLiteral("aboutHelpLink"));
    m_helpLink->setTextFormat(Qt::RichText);
    m_helpLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open links by itself, so a click or key press arrives here as
    // linkActivated, and the address "help" is never looked up.
    connect(m_helpLink, &QLabel::linkActivated, this, [this] { Q_EMIT helpRequested(); });
    layout->addSpacing(6);
    layout->addWidget(m_helpLink);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("aboutOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // The box takes the size of its texts, in every language.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Comes last because it writes to the labels and the OK button without checking that they
    // exist.
    setLocalizedStrings();
}

std::vector<AboutBox::Library> AboutBox::libraries()
{
    // The list is kept by hand, and its order is the order of the table's rows. A newly linked
    // library appears in the box only once it has a row here.
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()),
         QStringLiteral("GNU LGPL 3.0 (LGPL-3.0-only)")},
        {QStringLiteral("Exiv2"), {}, QStringLiteral("GNU GPL 2.0 or later (GPL-2.0-or-later)")},
        {QStringLiteral("libimagequant"),
         {},
         QStringLiteral("GNU GPL 3.0 or later (GPL-3.0-or-later)")},
        {QStringLiteral("libjpeg-turbo"),
         {},
         QStringLiteral("IJG License and BSD 3-Clause (IJG AND BSD-3-Clause)")},
        {QStringLiteral("LibTIFF"), {}, QStringLiteral("LibTIFF License (libtiff)")},
        {QStringLiteral("giflib"), {}, QStringLiteral("MIT License (MIT)")},
        {QStringLiteral("zlib"), {}, QStringLiteral("zlib License (Zlib)")},
    };
}

void AboutBox::setLocalizedStrings()
{
    const QString name = QCoreApplication::applicationName();
    setWindowTitle(m_text(QStringLiteral("ABOUT")) + QLatin1Char(' ') + name);
    m_version->setText(m_text(QStringLiteral("ABOUT_VERSION")) + QLatin1Char(' ') +
                       QCoreApplication::applicationVersion());
    m_librariesTitle->setText(m_text(QStringLiteral("ABOUT_LIBRARIES")));
    // The link's colour is the palette's at the time the text is set.
    m_helpLink->setText(QStringLiteral("<a href=\"help\" style=\"color: %2\">%1</a>")
                            .arg(m_text(QStringLiteral("ABOUT_HELP_LINK")).toHtmlEscaped(),
                                 palette().color(QPalette::Link).name()));
    m_ok->setText(m_text(QStringLiteral("OK")));
}

// The link's colour is written into its HTML, so a palette change does not reach it until the text
// is set again. The pointer test passes by events that arrive before the constructor has made the
// link.
void AboutBox::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_helpLink)
        setLocalizedStrings();
}
