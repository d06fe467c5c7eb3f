// The desktop's share services, reached for real: desktop entries and a mail handler installed
// in private XDG folders, whose programs record what they were handed.
#include "imagefiles/DesktopApplications.h"
#include "imagefiles/ShareFolder.h"
#include "imagefiles/ShareServices.h"
#include "support/TestPhotos.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

// The private desktop: XDG folders, handler programs and what the programs recorded.
struct PrivateDesktop
{
    // Null until setUpPrivateDesktop fills it, and the accessors below dereference it without a
    // check. As part of a global it lives until the process exits, when the folder and all it
    // holds are removed.
    std::unique_ptr<QTemporaryDir> root;
    QString bin() const { return root->filePath(QStringLiteral("bin")); }
    QString records() const { return root->filePath(QStringLiteral("records")); }
    // Gives the path of one recording: program "viewer" and kind "args" give records/viewer.args.
    QString record(const QString &program, const char *kind) const
    {
        return QDir(records()).filePath(program + QLatin1Char('.') + QLatin1String(kind));
    }
};

PrivateDesktop desktop;

// Creates missing parent folders first, so callers can name a path in a folder that does not exist
// yet. A short write counts as failure. With `executable`, the owner's execute bit is added to the
// permissions the file already has.
bool writeFile(const QString &path, const QByteArray &contents, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    return true;
}

// A program that writes its arguments one a line and copies every existing file it is given.
bool installRecorder(const QString &program)
{
    // This path is pasted into the script between single quotes, so it must not contain a single
    // quote itself.
    const QByteArray base = QFile::encodeName(QDir(desktop.records()).filePath(program));
    // The order in the script matters. Copies are made first, then the arguments go to a .tmp file
    // that mv renames to .args. The tests poll for .args, so once it exists its contents are
    // complete and the copying is over. All copies share one name, so with several files the last
    // one stays. An argument in URI form is not an existing path and is recorded but not copied.
    const QByteArray script = "#!/bin/sh\n"
                              "for a in \"$@\"; do [ -f \"$a\" ] && cp \"$a\" '" +
                              base +
                              ".copy'; done\n"
                              "printf '%s\\n' \"$@\" > '" +
                              base + ".tmp'\nmv '" + base + ".tmp' '" + base + ".args'\n";
    return writeFile(QDir(desktop.bin()).filePath(program), script, true);
}

// Writes one desktop entry below XDG_DATA_HOME, which must therefore be set before the call.
// `extra` is appended as whole lines after MimeType, so each line in it needs its own newline.
bool installEntry(const QString &id, const QString &name, const QString &exec,
                  const QString &mimeTypes, const QString &extra = {})
{
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                         "MimeType=%3\n%4")
                              .arg(name, exec, mimeTypes, extra);
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    return writeFile(QDir(folder).filePath(id), entry.toUtf8());
}

// Runs before the application object and before GIO reads any folder.
bool setUpPrivateDesktop()
{
    // QTemporaryDir replaces the XXXXXX with random characters, so the test and the child process
    // it starts get separate desktops.
    desktop.root = std::make_unique<QTemporaryDir>(QStringLiteral(BV_TEST_TMP_DIR "/xdg-XXXXXX"));
    if (!desktop.root->isValid())
        return false;
    // Creates the folder as well as naming it, and returns the path in the file system's encoding,
    // as qputenv needs bytes.
    const auto folder = [](const char *name) {
        const QString path = desktop.root->filePath(QLatin1String(name));
        QDir().mkpath(path);
        return QFile::encodeName(path);
    };
    qputenv("XDG_DATA_HOME", folder("data"));
    qputenv("XDG_CONFIG_HOME", folder("config"));
    // The system folders are replaced by empty ones, so applications installed on the machine
    // running the test cannot appear in the lists compared below.
    qputenv("XDG_DATA_DIRS", folder("system-data"));
    qputenv("XDG_CONFIG_DIRS", folder("system-config"));
    const QByteArray runtime = folder("runtime");
    // The runtime folder has to be accessible to its owner alone, as the XDG base directory rules
    // demand.
    QFile::setPermissions(QFile::decodeName(runtime),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
    // With a current desktop set, a mimeapps.list specific to that desktop could take precedence
    // over the one written below.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // Called for its side effect: the recorder scripts write into this folder but do not create
    // it.
    folder("records");

    const QString bin = desktop.bin();
    const QString icon = desktop.root->filePath(QStringLiteral("painter.png"));
    // The chain stops at the first failure, and `ok` carries that through the later steps, so a
    // half-built desktop makes the function return false.
    bool ok = installRecorder(QStringLiteral("viewer")) &&
              installRecorder(QStringLiteral("painter")) &&
              installRecorder(QStringLiteral("mailer")) &&
              installRecorder(QStringLiteral("thunderbird")) &&
              TestPhotos::writePng(icon, TestPhotos::pattern(QSize(16, 16)));
    // Viewer and painter differ on purpose-built points: %f against %U, and a themed icon name
    // against the path of an icon file. The hidden helper and the entry with this program's own id
    // also take PNG, so a listing that fails to filter them shows two extra applications. Both
    // mail entries take the mailto scheme and no image type.
    ok = ok &&
         installEntry(QStringLiteral("viewer.desktop"), QStringLiteral("Test Viewer"),
                      bin + QStringLiteral("/viewer %f"), QStringLiteral("image/png;image/jpeg;"),
                      QStringLiteral("Icon=test-viewer\n")) &&
         installEntry(QStringLiteral("painter.desktop"), QStringLiteral("Test Painter"),
                      bin + QStringLiteral("/painter %U"), QStringLiteral("image/png;"),
                      QStringLiteral("Icon=%1\n").arg(icon)) &&
         installEntry(QStringLiteral("helper.desktop"), QStringLiteral("Hidden Helper"),
                      bin + QStringLiteral("/viewer %f"), QStringLiteral("image/png;"),
                      QStringLiteral("NoDisplay=true\n")) &&
         installEntry(QStringLiteral("org.brushveil.BrushVeil.desktop"), QStringLiteral("Us"),
                      bin + QStringLiteral("/viewer %f"), QStringLiteral("image/png;")) &&
         installEntry(QStringLiteral("mailer.desktop"), QStringLiteral("Test Mailer"),
                      bin + QStringLiteral("/mailer %u"),
                      QStringLiteral("x-scheme-handler/mailto;")) &&
         installEntry(QStringLiteral("tbird.desktop"), QStringLiteral("Test Thunderbird"),
                      bin + QStringLiteral("/thunderbird %u"),
                      QStringLiteral("x-scheme-handler/mailto;"));
    // The index that installing a desktop entry makes (update-desktop-database), from which
    // the registry answers which applications take a type.
    const QByteArray index = "[MIME Cache]\n"
                             "image/jpeg=viewer.desktop;\n"
                             "image/png=viewer.desktop;painter.desktop;helper.desktop;"
                             "org.brushveil.BrushVeil.desktop;\n"
                             "x-scheme-handler/mailto=mailer.desktop;tbird.desktop;\n";
    ok = ok && writeFile(qEnvironmentVariable("XDG_DATA_HOME") +
                             QStringLiteral("/applications/mimeinfo.cache"),
                         index);
    // Painter comes second in the index but is the default here. The expected order, painter
    // before viewer, therefore shows that the default is honoured and not merely the index order.
    const QByteArray defaults = "[Default Applications]\nimage/png=painter.desktop\n"
                                "x-scheme-handler/mailto=mailer.desktop\n";
    return ok &&
           writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                     defaults);
}

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The script ends each argument with a newline, so "a\n" would split into "a" and an empty piece,
// and skipping empty parts drops the latter. An empty argument would vanish the same way.
QStringList recordedArguments(const QString &program)
{
    return QString::fromLocal8Bit(contentsOf(desktop.record(program, "args")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Services without an application, such as the clipboard, are passed over. The first match by id
// wins whatever its kind, so a caller that cares about the kind checks it afterwards.
std::optional<ShareService> serviceFor(const QList<ShareService> &services, const QString &id)
{
    for (const ShareService &service : services) {
        if (service.application && service.application->id() == id)
            return service;
    }
    return std::nullopt;
}

// Describes a photo on disk as the origin of a rendering. The extension is fixed to png and not
// taken from `path`, so pass PNG files only.
ImageExportContext pngSource(const QString &path)
{
    ImageExportContext context;
    context.sourceFilePath = path;
    context.sourceFileExtension = QStringLiteral("png");
    return context;
}

} // namespace

// The tests that hand a file over follow one path: write a rendering with sharedFile, pick a
// service, call handOver, wait for the program's record, then turn the recorded argument back into
// a path and compare it with the shared file. They depend on main having built the private desktop
// before the application object exists.
class TestShareServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs this before each test function and before each data row, unlike initTestCase,
    // which runs once.
    void init();

    void servicesComeFromTheDesktopsAssociations();
    void clipboardHoldsTheImageInMemory();
    void sharedFileIsPrivateAndNotBesideThePhoto();
    void openWithReceivesTheFile_data();
    void openWithReceivesTheFile();
    void emailAttachesTheFile_data();
    void emailAttachesTheFile();
    void nothingIsHandedOverWithoutAFile();
    void shareFolderGoesWithTheApplication();

private:
    // A rendering written for sharing; its file and pixels.
    QString sharedFile(const QImage &rendered);
    // Set in initTestCase. Holds the one source photo, and sharing must leave the folder's listing
    // unchanged.
    QString m_photoFolder;
};

void TestShareServices::initTestCase()
{
    // Guards the dereferences of `root` that follow here and in the other tests.
    QVERIFY(desktop.root && desktop.root->isValid());
    m_photoFolder = desktop.root->filePath(QStringLiteral("photos"));
    QVERIFY(QDir().mkpath(m_photoFolder));
    QVERIFY(TestPhotos::writePng(QDir(m_photoFolder).filePath(QStringLiteral("IMG_0001.png")),
                                 TestPhotos::pattern(QSize(40, 30))));
}

void TestShareServices::init()
{
    // Old records have to go, or the wait for a program's .args file would be satisfied at once by
    // an earlier row's file.
    QDir records(desktop.records());
    for (const QString &name : records.entryList(QDir::Files))
        records.remove(name);
}

// Returns an empty string when writing fails, so callers check for that before using the path.
// Each call shares under the same base name, which is what lets the privacy test look for
// collisions.
QString TestShareServices::sharedFile(const QImage &rendered)
{
    const QString photo = QDir(m_photoFolder).filePath(QStringLiteral("IMG_0001.png"));
    const ImageWriteResult written =
        ShareServices::writeSharedFile(rendered, pngSource(photo), QStringLiteral("IMG_0001"));
    return written.ok ? written.writtenPath : QString();
}

void TestShareServices::servicesComeFromTheDesktopsAssociations()
{
    const QList<ShareService> services = ShareServices::available(ImageFileFormat::PNG);
    QStringList listed;
    for (const ShareService &service : services)
        listed << service.description();
    // The user's default for PNG first; hidden entries, this program and mail-only
    // applications are not offered for opening.
    QCOMPARE(listed, (QStringList{"clipboard", "e-mail with mailer.desktop",
                                  "open with painter.desktop", "open with viewer.desktop"}));
    // Indexing is in range here because a failed QCOMPARE above would already have left the
    // function.
    QCOMPARE(services.at(2).application->name(), QStringLiteral("Test Painter"));
    // Painter's icon is a real PNG file, so it can load without an icon theme. The viewer's is
    // only a theme name, so the next check reads the name instead of an image.
    QVERIFY(!services.at(2).application->icon().isNull());
    QCOMPARE(services.at(3).application->iconName(), QStringLiteral("test-viewer"));

    // Nothing here opens BMP files: the clipboard and e-mail remain.
    QCOMPARE(ShareServices::available(ImageFileFormat::BMP).size(), 2);
}

void TestShareServices::clipboardHoldsTheImageInMemory()
{
    const QImage rendered = TestPhotos::pattern(QSize(64, 48));
    // main points the temporary folder at a private one, so a difference between this listing and
    // the later one comes from this test and not from other programs.
    const QStringList before = QDir(QDir::tempPath()).entryList();
    ShareServices::copyToClipboard(rendered);
    // Images of different formats compare unequal even with the same pixels, so both sides are
    // brought to RGB32 first.
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             rendered.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(QDir(QDir::tempPath()).entryList(), before);
}

void TestShareServices::sharedFileIsPrivateAndNotBesideThePhoto()
{
    // Taken before sharing, so that a file written next to the photo would show up as a
    // difference.
    const QStringList photoFolder = QDir(m_photoFolder).entryList(QDir::AllEntries);
    const QImage rendered = TestPhotos::pattern(QSize(40, 30));
    const QString file = sharedFile(rendered);
    QVERIFY(!file.isEmpty());
    // The base name was given without an extension: "IMG_0001" has to come out as "IMG_0001.png",
    // the name a recipient will see.
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("IMG_0001.png"));
    QVERIFY(file.startsWith(ShareFolder::root() + QLatin1Char('/')));
    // Masks out the read and execute bits of group and others. The result must be empty, meaning
    // none of the four is set.
    QCOMPARE(QFile::permissions(ShareFolder::root()) &
                 (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther | QFile::ExeGroup),
             QFile::Permissions());
    QCOMPARE(QDir(m_photoFolder).entryList(QDir::AllEntries), photoFolder);
    // Here `rendered` is not converted, so the comparison holds only while TestPhotos::pattern
    // returns RGB32 images.
    QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32), rendered);

    // A second share never replaces the file an application may still be reading.
    const QString second = sharedFile(rendered);
    QVERIFY(!second.isEmpty());
    QVERIFY(second != file);
    QVERIFY(QFile::exists(file));

    // A name with folder parts stays inside the private folder.
    const ImageWriteResult odd =
        ShareServices::writeSharedFile(rendered, pngSource(file), QStringLiteral("../../escaped"));
    // A name with folder parts must still be written, not refused.
    QVERIFY(odd.ok);
    QVERIFY(odd.writtenPath.startsWith(ShareFolder::root() + QLatin1Char('/')));
}

void TestShareServices::openWithReceivesTheFile_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("program");
    // The two rows cover both ways an Exec line can ask for its file: viewer gets a plain path,
    // painter a file: URI.
    QTest::newRow("takes paths (%f)") << "viewer.desktop"
                                      << "viewer";
    QTest::newRow("takes URIs (%U)") << "painter.desktop"
                                     << "painter";
}

void TestShareServices::openWithReceivesTheFile()
{
    QFETCH(QString, id);
    QFETCH(QString, program);
    const QImage rendered = TestPhotos::pattern(QSize(40, 30));
    const QString file = sharedFile(rendered);
    QVERIFY(!file.isEmpty());
    const std::optional<ShareService> service =
        serviceFor(ShareServices::available(ImageFileFormat::PNG), id);
    QVERIFY(service);

    QString error;
    QVERIFY2(ShareServices::handOver(*service, file, &error), qPrintable(error));
    // handOver can return before the started program has written anything, so its record is polled
    // for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(desktop.record(program, "args")), 10000);
    const QStringList arguments = recordedArguments(program);
    QCOMPARE(arguments.size(), 1);
    const QString received = arguments.first().startsWith(QLatin1String("file:"))
                                 ? QUrl(arguments.first()).toLocalFile()
                                 : arguments.first();
    // The program must be given the shared file itself, not another copy of it.
    QCOMPARE(received, file);
    QCOMPARE(QImage(received).convertToFormat(QImage::Format_RGB32), rendered);
}

void TestShareServices::emailAttachesTheFile_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("program");
    QTest::newRow("mailto handler") << "mailer.desktop"
                                    << "mailer";
    // This program does not get its entry's %u filled with a mailto URI. The test expects two
    // arguments of its own, -compose and a field list.
    QTest::newRow("composes on its command line") << "tbird.desktop"
                                                  << "thunderbird";
}

void TestShareServices::emailAttachesTheFile()
{
    QFETCH(QString, id);
    QFETCH(QString, program);
    const QImage rendered = TestPhotos::pattern(QSize(40, 30));
    const QString file = sharedFile(rendered);
    QVERIFY(!file.isEmpty());
    std::optional<ShareService> service;
    // Only the default handler appears among the available services, so the other mail program is
    // looked up in the registry and wrapped in an Email service by hand.
    if (id == u"mailer.desktop") {
        // The desktop's default mail handler is the one offered.
        service = serviceFor(ShareServices::available(ImageFileFormat::PNG), id);
        QVERIFY(service && service->kind == ShareService::Email);
    } else {
        for (const DesktopApplication &app :
             DesktopApplicationRegistry::forMimeType(QStringLiteral("x-scheme-handler/mailto"))) {
            if (app.id() == id)
                service = ShareService{ShareService::Email, app};
        }
        QVERIFY(service);
    }

    QString error;
    QVERIFY2(ShareServices::handOver(*service, file, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(desktop.record(program, "args")), 10000);
    const QStringList arguments = recordedArguments(program);
    QString attached;
    if (program == u"mailer") {
        QCOMPARE(arguments.size(), 1);
        QVERIFY2(
            arguments.first().startsWith(QLatin1String("mailto:?subject=IMG_0001.png&attach=")),
            qPrintable(arguments.first()));
        // Everything after the first "attach=" is the percent-encoded path. Decoding happens after
        // the cut, so an encoded character in the path cannot be mistaken for part of the URI's
        // structure.
        attached = QUrl::fromPercentEncoding(
            arguments.first().section(QLatin1String("attach="), 1).toUtf8());
    } else {
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(arguments.first(), QStringLiteral("-compose"));
        const QString compose = arguments.at(1);
        QVERIFY2(compose.startsWith(QLatin1String("subject=IMG_0001.png,attachment='file:///")),
                 qPrintable(compose));
        // Splitting at single quotes gives the part before the attachment as section 0 and the
        // file URI as section 1. QUrl then undoes its percent encoding.
        attached = QUrl(compose.section(QLatin1Char('\''), 1, 1)).toLocalFile();
    }
    QCOMPARE(attached, file);
    QCOMPARE(QImage(attached).convertToFormat(QImage::Format_RGB32), rendered);
}

void TestShareServices::nothingIsHandedOverWithoutAFile()
{
    const std::optional<ShareService> viewer = serviceFor(
        ShareServices::available(ImageFileFormat::PNG), QStringLiteral("viewer.desktop"));
    QVERIFY(viewer);
    QString error;
    // Nothing creates gone.png, so the hand-over must fail before the viewer starts and must
    // explain itself in `error`.
    QVERIFY(!ShareServices::handOver(*viewer, desktop.root->filePath(QStringLiteral("gone.png")),
                                     &error));
    QVERIFY(!error.isEmpty());
    // The opposite case: the file exists, but a default-constructed service names no application
    // to receive it.
    QVERIFY(!ShareServices::handOver(ShareService{}, sharedFile(TestPhotos::pattern(QSize(4, 4))),
                                     &error));
    // init emptied this folder before the test, so an entry here would mean that a program was
    // started in spite of the refusals.
    QVERIFY(QDir(desktop.records()).isEmpty());
}

void TestShareServices::shareFolderGoesWithTheApplication()
{
    QProcess child;
    // Starts this same test binary again, since the folder's removal can be observed only once the
    // process that owned it has ended.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--share-and-quit")});
    // Also false when the child could not be started or is still running after 30 seconds.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QString folder = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    // Parent and child agree on the temporary folder because the child inherits the TMPDIR that
    // main set here. The check also rules out an empty path, for which the next one would pass
    // without proving anything.
    QVERIFY2(folder.startsWith(QDir::tempPath()), qPrintable(folder));
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
}

// The child of shareFolderGoesWithTheApplication: shares once, checks, names the folder, quits.
static int shareAndQuit(int argc, char **argv)
{
    // A local object, so the application is destroyed on return, before the process exits and the
    // parent looks for the folder.
    QGuiApplication app(argc, argv);
    // The empty context has no source photo, so this also covers sharing a picture that never came
    // from a file.
    const ImageWriteResult written = ShareServices::writeSharedFile(
        TestPhotos::pattern(QSize(8, 8)), ImageExportContext{}, QStringLiteral("photo"));
    // A non-zero exit code tells the parent that sharing itself failed, which keeps that apart
    // from a folder left behind.
    if (!written.ok || !QFile::exists(written.writtenPath))
        return 1;
    // The parent reads this line from standard output as the folder's path, so nothing else may be
    // printed there.
    printf("%s\n", QFile::encodeName(ShareFolder::root()).constData());
    return 0;
}

int main(int argc, char **argv)
{
    // Comes before everything else because the environment has to be in place when the application
    // object and GIO first read it. The child passes through here as well and builds a desktop of
    // its own.
    if (!setUpPrivateDesktop())
        return 1;
    if (argc > 1 && qstrcmp(argv[1], "--share-and-quit") == 0)
        return shareAndQuit(argc, argv); // in the test's temporary folder, inherited
    // A temporary folder of its own: the checks that nothing is left there would otherwise see
    // other tests' files come and go.
    const QString temporary = desktop.root->filePath(QStringLiteral("tmp"));
    // Qt's temporary files need an existing parent folder, so this one is made before TMPDIR names
    // it. It lies inside the private root and is removed with it.
    if (!QDir().mkpath(temporary))
        return 1;
    qputenv("TMPDIR", QFile::encodeName(temporary));
    QGuiApplication app(argc, argv);
    // Equals the id of the installed entry named "Us" without its .desktop suffix. The services
    // test expects that entry to be left out, so the two names must change together.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brushveil.BrushVeil"));
    TestShareServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shareservices.moc"
