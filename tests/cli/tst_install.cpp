// The installed program: `cmake --install` into a folder of the test's own, then the installed
// binary run from another folder, and the desktop files checked by the desktop's own validators.
#include "imagefiles/ReadableFormats.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a child process left behind. A value nobody has filled in reads as a failure: `code` stays
// at -1 until a normal end has been seen, so a check for 0 also catches a program that could not
// start, ran too long or crashed.
struct Finished
{
    int code = -1;
    QString out;
    QString err;
};

// Runs a program to its end and hands back its exit code and both output streams. It blocks, so
// nothing needs to read the pipes meanwhile: QProcess buffers them while it waits. An empty
// `workingDir` leaves the child in the test's own folder, and `environment` replaces the child's
// whole environment instead of adding to it.
Finished
runProgram(const QString &program, const QStringList &arguments, const QString &workingDir = {},
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start();
    Finished finished;
    // The wait is false both for a program that could not be started and for one still running
    // after 180000 ms, three minutes. Either way `code` stays -1 and the reason goes into `err`.
    // The kill is followed by a second wait because a QProcess should not be destroyed while its
    // child still runs.
    if (!process.waitForFinished(180000)) {
        finished.err = QStringLiteral("did not finish: ") + process.errorString();
        process.kill();
        process.waitForFinished();
        return finished;
    }
    // An exit code means something only after a normal exit, so a crash is turned into -1 here and
    // cannot pass for a 0.
    finished.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    finished.err = QString::fromLocal8Bit(process.readAllStandardError());
    return finished;
}

// Lists files by their path relative to `root`, so two trees in different places can be compared
// as plain lists. The sort is needed for that, since a directory iterator promises no order.
// Hidden files are included; folders are not, so an empty folder goes unnoticed.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Gives an empty string when the file cannot be opened, without an error of its own. The tests
// notice because the text they look for is then missing.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of `key` in the desktop entry's main group.
QString desktopValue(const QString &entry, const QString &key)
{
    // The multiline option lets ^ and $ match at line ends instead of only at the ends of the
    // whole text. The anchor also keeps keys apart: "Exec" does not match the line
    // "TryExec=brushveil". The first matching line wins, and a missing key gives an empty string.
    // `key` goes into the pattern unescaped, so it must hold no regex characters.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

} // namespace

// One installation serves all the tests. Qt Test runs initTestCase() first and skips the others if
// it fails, so they may take the installed tree for granted. They read or run what is there and
// put their own files elsewhere, which keeps them independent of their order.
class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyFileIsInItsPlace();
    void installedProgramRunsFromAnotherFolder();
    void desktopEntryPassesItsValidator();
    void desktopEntryNamesWhatIsInstalled();
    void metainfoPassesItsValidatorAndNamesThisVersion();
    void manualPageListsEveryRenderOption();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    // The XXXXXX part is replaced by random characters, so parallel runs do not meet. The folder
    // is deleted with this object, after the last test.
    QTemporaryDir m_prefix{QStringLiteral(BV_TEST_TMP_DIR "/prefix-XXXXXX")};
    const QString m_id = QStringLiteral(BV_APP_ID);
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // `--prefix` overrides the prefix chosen when the build was configured, so the files land in
    // the temporary folder. `cmake --install` builds nothing: the build folder has to be complete
    // before this test starts.
    const Finished install = runProgram(QStringLiteral(BV_CMAKE_COMMAND),
                                        {QStringLiteral("--install"), QStringLiteral(BV_BUILD_DIR),
                                         QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.code == 0, qPrintable(install.out + install.err));
}

void TestInstall::everyFileIsInItsPlace()
{
    const QFileInfo program(installed(QStringLiteral("bin/brushveil")));
    QVERIFY(program.isFile() && program.isExecutable());
    for (const QString &file : {QStringLiteral("share/applications/%1.desktop"),
                                QStringLiteral("share/metainfo/%1.metainfo.xml"),
                                QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg")})
        QVERIFY2(QFileInfo(installed(file.arg(m_id))).isFile(), qPrintable(file));
    QVERIFY(QFileInfo(installed(QStringLiteral("share/man/man1/brushveil.1"))).isFile());

    for (const QString &size : QStringLiteral(BV_ICON_SIZES).split(QLatin1Char(' '))) {
        // Both places of %1 take the size: 48 gives "share/icons/hicolor/48x48/apps/" followed by
        // the application id and ".png".
        const QString png =
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size, m_id));
        const QImage icon(png);
        // A missing or unreadable PNG loads as a null image of size 0 x 0, so this comparison also
        // reports that, before any pixel is asked for.
        QCOMPARE(icon.size(), QSize(size.toInt(), size.toInt()));
        // Drawn, not blank: opaque in the middle, clear in the corner.
        QCOMPARE(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255);
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    }

    // The program's data: all of the build's resource folder but the desktop files.
    QStringList expected = filesUnder(QStringLiteral(BV_BUILD_DIR "/resources"));
    // The paths are relative to the resource folder, so the prefix matches its top-level "desktop"
    // folder and nothing deeper.
    expected.removeIf([](const QString &file) { return file.startsWith(u"desktop/"); });
    const QStringList data = filesUnder(installed(QStringLiteral("share/brushveil")));
    // Equal lists mean that nothing is missing and nothing extra was installed. Two empty lists
    // would be equal too, so the checks after this one ask for two files by name.
    QCOMPARE(data, expected);
    QVERIFY(data.contains(QStringLiteral("Brushes/Brush_hardness_100.png")));
    QVERIFY(data.contains(QStringLiteral("l10n/BS_en.plist")));
}

void TestInstall::installedProgramRunsFromAnotherFolder()
{
    QTemporaryDir elsewhere(QStringLiteral(BV_TEST_TMP_DIR "/elsewhere-XXXXXX"));
    QVERIFY(TestPhotos::writeOrientedJpeg(elsewhere.filePath(QStringLiteral("IMG_1.JPG")),
                                          QSize(400, 300), 6));
    // White all over, so the whole photo is painted. At 40 x 30 it is a tenth of the photo's size,
    // which makes the installed program scale it.
    QImage mask(40, 30, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QVERIFY(mask.save(elsewhere.filePath(QStringLiteral("mask.png"))));

    // Nothing points it at the build: no resource variable, no display, another folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"BRUSHVEIL_RESOURCES", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(variable));
    // The check below looks in the error output for the line that names the resource folder, so
    // the program is asked to be talkative.
    environment.insert(QStringLiteral("BRUSHVEIL_VERBOSE"), QStringLiteral("1"));
    const QString program = installed(QStringLiteral("bin/brushveil"));
    const Finished render =
        runProgram(program, {"render", "IMG_1.JPG", "out.png", "--mask", "mask.png"},
                   elsewhere.path(), environment);
    QVERIFY2(render.code == 0, qPrintable(render.err));
    // Links in the path are resolved here, so the program has to report the resolved path as well
    // for the two to agree.
    const QString dataDir = QDir(installed(QStringLiteral("share/brushveil"))).canonicalPath();
    QVERIFY2(render.err.contains(QStringLiteral("Resource folder: ") + dataDir),
             qPrintable(render.err));
    // QImageReader::size() gives the size as stored, before any orientation tag is applied. 400 x
    // 300 therefore shows that the turn was carried out in the pixels.
    QImageReader written(elsewhere.filePath(QStringLiteral("out.png")));
    QCOMPARE(written.size(), QSize(400, 300));

    const Finished version = runProgram(program, {"--version"}, elsewhere.path(), environment);
    QCOMPARE(version.code, 0);
    QCOMPARE(version.out, QStringLiteral("BrushVeil " BV_PROJECT_VERSION "\n"));
    const Finished help = runProgram(program, {"--help"}, elsewhere.path(), environment);
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains(QLatin1String("Usage: brushveil [PHOTO...]")));
}

void TestInstall::desktopEntryPassesItsValidator()
{
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils; "
              "`make test` installs it)");
    const Finished check = runProgram(
        validator, {installed(QStringLiteral("share/applications/%1.desktop").arg(m_id))});
    // The exit code alone is not enough: the validator can print a warning and still return 0, so
    // its standard output has to be empty as well.
    QVERIFY2(check.code == 0 && check.out.trimmed().isEmpty(), qPrintable(check.out + check.err));
}

void TestInstall::desktopEntryNamesWhatIsInstalled()
{
    const QString entry =
        readText(installed(QStringLiteral("share/applications/%1.desktop").arg(m_id)));
    QCOMPARE(desktopValue(entry, QStringLiteral("Exec")), QStringLiteral("brushveil %F"));
    QCOMPARE(desktopValue(entry, QStringLiteral("TryExec")), QStringLiteral("brushveil"));
    // An icon name with neither folder nor extension, which the desktop looks up in its icon
    // theme. It has to equal the base name of the files installed under hicolor.
    QCOMPARE(desktopValue(entry, QStringLiteral("Icon")), m_id);

    // The types offered to the file manager are exactly the ones the reader opens, each known
    // to the MIME database.
    const QStringList types =
        desktopValue(entry, QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The lists are compared in order, so the entry has to name the types in the same order as the
    // reader. The empty part after the closing semicolon was dropped by the split.
    QCOMPARE(types, ReadableFormats::mimeTypes());
    const QMimeDatabase mime;
    for (const QString &type : types)
        QVERIFY2(mime.mimeTypeForName(type).isValid(), qPrintable(type));
}

void TestInstall::metainfoPassesItsValidatorAndNamesThisVersion()
{
    const QString metainfo = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(m_id));
    const QString text = readText(metainfo);
    QVERIFY(text.contains(QStringLiteral("<id>%1</id>").arg(m_id)));
    QVERIFY(text.contains(
        QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(m_id)));
    // A new version needs its release entry (the newest comes first).
    const QRegularExpression release(QStringLiteral("<release version=\"([^\"]+)\""));
    // match() stops at the first release element, so an older release further down cannot satisfy
    // this. A file without any release gives an empty string and fails.
    QCOMPARE(release.match(text).captured(1), QStringLiteral(BV_PROJECT_VERSION));

    // The checks above need no outside tool and come first, so they still run where the validator
    // is absent and the test ends as skipped.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (Debian package appstream; `make test` installs it)");
    const Finished check = runProgram(validator, {"validate", "--no-net", metainfo});
    QVERIFY2(check.code == 0, qPrintable(check.out + check.err));
}

void TestInstall::manualPageListsEveryRenderOption()
{
    const QString page = readText(installed(QStringLiteral("share/man/man1/brushveil.1")));
    QVERIFY(page.startsWith(QStringLiteral(".TH BRUSHVEIL 1 ")));
    QVERIFY(page.contains(QStringLiteral("\"BrushVeil " BV_PROJECT_VERSION "\"")));
    // CMake templates mark their variables as @NAME@, so a variable left unfilled in the page
    // would show up here.
    QVERIFY(!page.contains(QLatin1Char('@')));
    // Each option of the program's own help, in roff.
    const Finished help =
        runProgram(installed(QStringLiteral("bin/brushveil")), {"render", "--help"});
    // Two spaces and then the long name: the line "  --edge-blur N" yields "--edge-blur". A line
    // that starts with a short option, such as "  -h, --help", does not match.
    const QRegularExpression option(QStringLiteral("^  (--[a-z-]+)"),
                                    QRegularExpression::MultilineOption);
    int options = 0;
    for (auto it = option.globalMatch(help.out); it.hasNext(); ++options) {
        const QString name = it.next().captured(1);
        // roff writes a literal hyphen as \-, so "--edge-blur" is looked for as \fB\-\-edge\-blur.
        // replace() changes the string it is called on, hence the copy, which keeps `name`
        // readable for the failure message.
        QVERIFY2(page.contains(QStringLiteral("\\fB") +
                               QString(name).replace(QStringLiteral("-"), QStringLiteral("\\-"))),
                 qPrintable(name));
    }
    // If the layout of the help changed and the pattern matched nothing, the loop above would pass
    // without checking anything. This count prevents that.
    QVERIFY(options > 10);
    // The effect options by name, so that none can leave the help and the page together.
    for (const char *name : {"contrast", "highlights", "saturation", "warmth", "edge-blur",
                             "brightness", "sharpness", "clarity", "vividness", "focus-warmth",
                             "motion", "motion-angle", "vignette-color", "halo-free"})
        QVERIFY2(page.contains(
                     QStringLiteral("\\fB\\-\\-") +
                     QString::fromLatin1(name).replace(QStringLiteral("-"), QStringLiteral("\\-")) +
                     QStringLiteral("\\fR")),
                 name);

    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        QSKIP("groff is not installed: the page's markup is not checked");
    // -z drops the typeset page and -ww turns on all warnings. groff can warn and still exit with
    // 0, so the error output has to be empty too.
    const Finished check = runProgram(
        groff, {"-man", "-ww", "-z", installed(QStringLiteral("share/man/man1/brushveil.1"))});
    QVERIFY2(check.code == 0 && check.err.isEmpty(), qPrintable(check.err));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
