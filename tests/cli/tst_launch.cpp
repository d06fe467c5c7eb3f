// What a start of the editor asks for: help and version before any window, photos as absolute
// paths, and unknown options refused, before the toolkit starts, beside the toolkit's own.
#include "cli/LaunchCommand.h"

#include <QDir>
#include <QTest>
#include <QUrl>

// Calls LaunchCommand::parse() directly, with no process and no window. The rows of
// requests_data() hold the arguments and the expected answer, and requests() runs once for each
// row.
class TestLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void requests_data();
    void requests();
};

void TestLaunch::initTestCase()
{
    // The version row expects exactly this name and number in the printed text, so they have to be
    // set before any row is parsed.
    QCoreApplication::setApplicationName(QStringLiteral("BrushVeil"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
}

void TestLaunch::requests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("openEditor");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed"); // part of what goes to standard output or error
    QTest::addColumn<QStringList>("photos");
    // Relative names are resolved against the current folder, so the expected paths are built from
    // it at run time instead of being written out.
    const QString here = QDir::currentPath();
    QTest::newRow("nothing") << QStringList{} << true << true << 0 << "" << QStringList{};
    QTest::newRow("help") << QStringList{"--help"} << false << false << 0
                          << "Usage: brushveil [PHOTO...]" << QStringList{};
    // Help wins over a photo given before it: the editor stays closed and the photo is not passed
    // on.
    QTest::newRow("help after a photo")
        << QStringList{"a.jpg", "-h"} << false << false << 0 << "brushveil render" << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << false << false << 0
                             << "BrushVeil 9.8.7\n"
                             << QStringList{};
    // The parser has to know which toolkit options take a value. "xcb" and "fusion" are values and
    // must not turn into photos, while "-reverse" takes none, so the "a.jpg" after it is a photo.
    // "--display=:3" covers the form with two dashes and an equals sign.
    QTest::newRow("toolkit's options, toolkit still to come")
        << QStringList{"-platform", "xcb", "--display=:3", "-reverse", "a.jpg", "-style", "fusion"}
        << false << true << 0 << "" << QStringList{here + "/a.jpg"};
    // "offscreen" is used up as the value of "-platform", which leaves "--bogus" as the one thing
    // to complain about, with exit code 2.
    QTest::newRow("unknown option, toolkit still to come")
        << QStringList{"-platform", "offscreen", "--bogus"} << false << false << 2
        << "Unknown option 'bogus'" << QStringList{};
    QTest::newRow("a photo named as a toolkit option, after --")
        << QStringList{"--", "-display"} << false << true << 0 << ""
        << QStringList{here + "/-display"};
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "a.jpg"} << true << false << 2
                                    << "Unknown option 'frobnicate'" << QStringList{};
    // The order given is kept, an absolute path passes unchanged, and ".." is folded away: from
    // /home/me, "../d.tif" becomes "/home/d.tif".
    QTest::newRow("photos in turn, made absolute")
        << QStringList{"a.jpg", "/tmp/b c.png", "../d.tif"} << true << true << 0 << ""
        << QStringList{here + "/a.jpg", "/tmp/b c.png", QDir::cleanPath(here + "/../d.tif")};
    QTest::newRow("file URL") << QStringList{QUrl::fromLocalFile("/tmp/x y.jpg").toString()} << true
                              << true << 0 << "" << QStringList{"/tmp/x y.jpg"};
    QTest::newRow("after --, a name that looks like an option")
        << QStringList{"--", "--odd.jpg"} << true << true << 0 << ""
        << QStringList{here + "/--odd.jpg"};
}

void TestLaunch::requests()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, strict);
    QFETCH(bool, openEditor);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(QStringList, photos);
    const LaunchCommand::Request request = LaunchCommand::parse(arguments, strict);
    QCOMPARE(request.openEditor, openEditor);
    QCOMPARE(request.exitCode, exitCode);
    // Both streams are joined, so a row states the text without saying which stream carries it.
    QVERIFY2((request.output + request.error).contains(printed),
             qPrintable(request.output + request.error));
    QCOMPARE(request.photos, photos);
}

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
