/*
 * Checks the data behind the engagement features, from the shipped links file to the list of
 * recommended applications. EngageLinks turns JSON into checked URLs, DesktopEntries looks in
 * application folders to tell what is installed and whether a link has a handler, and
 * RecommendedApps joins its source table with both. Parsing and lookup get their text and folders
 * as arguments, so most cases run on small made-up inputs in a temporary folder. Tests that load
 * the shipped file guard against the table, the links and the images drifting apart.
 */
#include "base/ResourcePaths.h"
#include "controls/ImageResources.h"
#include "engage/DesktopEntries.h"
#include "engage/EngageLinks.h"
#include "engage/RecommendedApps.h"
#include "l10n/LanguageKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The links file, the desktop entries that tell an installed application and a handler for a
// link, and the list of recommended applications built from them.
class TestLinks : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp;

    // Creates missing parents too and accepts a folder that is already there, so tests can ask for
    // nested paths in one call.
    QString folder(const QString &name)
    {
        const QString path = tmp.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Returns void because QVERIFY needs a plain return. The file is flushed and closed when the
    // QFile goes out of scope, before the code under test reads it.
    static void write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // JSON written with single quotes, which read better inside C++ strings.
    static QByteArray json(const char *text) { return QByteArray(text).replace('\'', '"'); }
    // The extra lines join the [Desktop Entry] group, so each has to be a complete key line ending
    // in a newline.
    static QByteArray entry(const QByteArray &extra = {})
    {
        return "[Desktop Entry]\nType=Application\nName=Some tool\nExec=tool %u\n" + extra;
    }

private Q_SLOTS:
    void shippedFileCoversEveryRow()
    {
        const EngageLinks links = EngageLinks::load();
        // The id keeps its capitals: software centres look it up as written.
        QCOMPARE(links.ownStorePage().toString(), QString("appstream:org.brushveil.BrushVeil"));
        QVERIFY(links.homePage.isLocalFile());
        QVERIFY(QFileInfo(links.homePage.toLocalFile()).isFile());
        for (const RecommendedApps::SourceRow &row : RecommendedApps::sourceTable) {
            const EngageLinks::App app = links.app(QString::fromUtf8(row.appName));
            QVERIFY2(app.url.scheme() == "appstream" && !app.url.path().isEmpty(), row.appName);
            QVERIFY2(!app.desktopEntries.isEmpty(), row.appName);
            QVERIFY2(!ImageResources::pathForName(row.imageName).isEmpty(), row.imageName);
        }
        // This application is also a row of the table, and both ways to its page must agree.
        QCOMPARE(links.app("BrushVeil").url, links.ownStorePage());
    }

    void descriptionKeysAreTheLanguageTablesRows()
    {
        QStringList rows, listed;
        for (const RecommendedApps::SourceRow &row : RecommendedApps::sourceTable)
            rows << row.descKey;
        for (const char *key : LanguageKeys::recommendedAppDescriptionKeys)
            listed << key;
        // Compares order as well as content: a row added to the table needs its key at the same
        // position in the language list.
        QCOMPARE(rows, listed);
    }

    void parsing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("home");  // "" for none, "@" + name for a resource file
        QTest::addColumn<QString>("store"); // the row "A"'s page
        QTest::newRow("web page and appstream link")
            << json("{'homePage':'https://example.org/"
                    "help','apps':{'A':{'url':'appstream:Org.Example.A'}}}")
            << "https://example.org/help"
            << "appstream:Org.Example.A";
        // After a double slash QUrl takes the id for a host name and lowers its case, so the
        // result has to be the single-colon form with the id as written.
        QTest::newRow("double slash form keeps the capitals")
            << json("{'homePage':'help/index.html','apps':{'A':{'url':'appstream://"
                    "Org.Example.A'}}}")
            << "@help/index.html"
            << "appstream:Org.Example.A";
        // Both values are refused separately: the relative path climbs out of the resource folder,
        // and the id contains a space.
        QTest::newRow("home page outside the resource folder")
            << json("{'homePage':'../../etc/passwd','apps':{'A':{'url':'appstream:a b'}}}") << ""
            << "";
        // An absolute path is no more accepted for the home page than a climbing one, and a file
        // URL is not a store page.
        QTest::newRow("store page that is a local file")
            << json("{'homePage':'/etc/passwd','apps':{'A':{'url':'file:///etc/passwd'}}}") << ""
            << "";
        // Unreadable JSON gives empty links, not an error the caller has to handle.
        QTest::newRow("not JSON") << json("{homePage:") << ""
                                  << "";
    }
    void parsing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, home);
        QFETCH(QString, store);
        const EngageLinks links = EngageLinks::fromJson(json, "/opt/bv/resources");
        // For example "@help/index.html" loses its first character and is expected as the local
        // file /opt/bv/resources/help/index.html.
        if (home.startsWith('@'))
            QCOMPARE(links.homePage, QUrl::fromLocalFile("/opt/bv/resources/" + home.mid(1)));
        else
            QCOMPARE(links.homePage.toString(), home);
        QCOMPARE(links.app("A").url.toString(), store);
    }

    void desktopEntryByName()
    {
        const QString user = folder("exists/user"), system = folder("exists/system");
        // Lies in the second folder only, so finding it shows that the search goes on past the
        // first.
        write(system + "/GIMP.desktop", entry());
        write(tmp.filePath("exists/elsewhere.desktop"), entry());
        const QStringList folders{user, system};
        QVERIFY(DesktopEntries::exists("GIMP", folders));
        QVERIFY(!DesktopEntries::exists("gimp", folders)); // names are exact
        QVERIFY(!DesktopEntries::exists("elsewhere", folders));
        // From the user folder this path would reach the real file elsewhere.desktop one level up,
        // so the refusal is due to the name and not to a missing file.
        QVERIFY(!DesktopEntries::exists("../elsewhere", {user}));
        QVERIFY(!DesktopEntries::exists("", folders));
    }

    void handlers_data()
    {
        QTest::addColumn<QByteArray>("mimeapps"); // in the user's config folder
        QTest::addColumn<QByteArray>("declared"); // extra lines of the one desktop entry
        QTest::addColumn<bool>("handled");
        const QByteArray scheme = "MimeType=x-scheme-handler/appstream;text/html;\n";
        QTest::newRow("no entry declares it")
            << QByteArray() << QByteArray("MimeType=text/html;\n") << false;
        QTest::newRow("entry declares it") << QByteArray() << scheme << true;
        QTest::newRow("hidden entry") << QByteArray() << scheme + "Hidden=true\n" << false;
        // The user's removal outweighs the MimeType line of the entry.
        QTest::newRow("association removed")
            << QByteArray("[Removed Associations]\nx-scheme-handler/appstream=tool.desktop;\n")
            << scheme << false;
        // The entry itself declares nothing here; the association is enough as long as the entry
        // it names exists.
        QTest::newRow("default association")
            << QByteArray("[Default Applications]\nx-scheme-handler/appstream=tool.desktop\n")
            << QByteArray() << true;
        // The same kind of association counts for nothing when no gone.desktop is found in the
        // application folders.
        QTest::newRow("association naming a missing entry")
            << QByteArray("[Added Associations]\nx-scheme-handler/appstream=gone.desktop;\n")
            << QByteArray() << false;
    }
    void handlers()
    {
        QFETCH(QByteArray, mimeapps);
        QFETCH(QByteArray, declared);
        QFETCH(bool, handled);
        // Each row works in a folder named after its tag, so a mimeapps.list written for one row
        // can't influence another.
        const QString base = QString("handlers/") + QTest::currentDataTag();
        DesktopEntries::Folders folders{{folder(base + "/apps")}, {folder(base + "/config")}};
        write(folders.applications.first() + "/tool.desktop", entry(declared));
        if (!mimeapps.isEmpty())
            write(folders.config.first() + "/mimeapps.list", mimeapps);
        QCOMPARE(DesktopEntries::hasHandler("x-scheme-handler/appstream", folders), handled);
    }

    void standardFoldersIncludeFlatpakExports()
    {
        qputenv("XDG_DATA_HOME", "/home/u/.local/share");
        qputenv("XDG_DATA_DIRS", "/usr/share:relative/ignored");
        const QStringList folders = DesktopEntries::standardFolders().applications;
        // Unset before the comparison, because a failing QCOMPARE returns at once and would leave
        // the variables set for later tests.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        // The order is part of the check: the user's own folders come before the system's, and the
        // relative entry of XDG_DATA_DIRS is dropped.
        QCOMPARE(folders, QStringList({"/home/u/.local/share/applications",
                                       "/home/u/.local/share/flatpak/exports/share/applications",
                                       "/usr/share/applications",
                                       "/var/lib/flatpak/exports/share/applications"}));
    }

    void listLeavesOutInstalledRows()
    {
        const EngageLinks links = EngageLinks::load();
        // GIMP by its display name, darktable by one of its desktop entry names.
        auto installed = [](const QString &name) {
            return name == "GIMP" || name == "org.darktable.darktable";
        };
        const QList<QVariantMap> list = RecommendedApps::buildList(
            links, [](const QString &key) { return "<" + key + ">"; }, installed);
        // A match on either the display name or one desktop entry name removes a row, so both
        // lookups have to work for six to remain.
        QCOMPARE(list.size(), 6);
        QCOMPARE(list.first().value("appName").toString(), QString("Shotwell"));
        QCOMPARE(list.first().value("Desc").toString(), QString("Shotwell <DESC_SHOTWELL>"));
        QCOMPARE(list.first().value("imageName").toString(), QString("app-shotwell"));
        QCOMPARE(list.first().value("url").toUrl(), links.app("Shotwell").url);
        QCOMPARE(list.last().value("appName").toString(), QString("BrushVeil"));
        QVERIFY(
            RecommendedApps::buildList(links, {}, [](const QString &) { return true; }).isEmpty());
    }

    void helpTagsNameDistinctRows()
    {
        QStringList names;
        for (int tag : {1, 3, 4, 5, 6, 7}) {
            const RecommendedApps::SourceRow *row = RecommendedApps::rowForHelpTag(tag);
            QVERIFY(row);
            names << row->appName;
        }
        names.removeDuplicates();
        // Six tags giving six different names proves that no two Help items share a row.
        QCOMPARE(names.size(), 6);
        // Tags 0 and 2 are Help items without a table row. A row without a Help item has a
        // negative tag, so looking up -1 must not find one by accident.
        for (int tag : {-1, 0, 2, 8})
            QVERIFY(!RecommendedApps::rowForHelpTag(tag));
    }
};

QTEST_GUILESS_MAIN(TestLinks)
#include "tst_links.moc"
