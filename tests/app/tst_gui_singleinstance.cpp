// One editor per session, on a private session bus that the test starts: a second start of the
// real program hands its photo to the running editor's window and ends.
#include "EditorFixture.h"
#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Shared limit, 30 seconds, for the bus, the started programs and the D-Bus reply.
constexpr int startTimeoutMs = 30000;

} // namespace

// The bus started in initTestCase() serves all the tests, and only one owner can hold the service
// name on it. Each test therefore has to give the name up before the next one starts. Two tests
// run the editor in this process and start at most one program; the others work with separate
// processes.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void secondStartHandsItsPhotoToTheRunningEditor();
    void onlyLocalFilesAreTaken();
    void firstStartOwnsTheNameAndALaterOneEnds();
    void badOptionWithoutADisplayIsAUsageError_data();
    void badOptionWithoutADisplayIsAUsageError();

private:
    // The program with the private bus and a settings folder of the test's own.
    void prepare(QProcess &process, const QStringList &arguments, const QString &workingDir = {});
    bool finishes(QProcess &process);
    // Looks the connection up by the name under which initTestCase() opened it, so it is of use
    // only after that.
    QDBusConnection bus() const { return QDBusConnection(QStringLiteral("brushveil-test-bus")); }

    // Holds the bus socket, the settings folder and the photos. It is declared first and so
    // destroyed last, after the daemon and the editor that use it.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/single-XXXXXX")};
    QProcess m_daemon;
    QString m_address;
    EditorFixture m_editor;
};

void TestSingleInstance::initTestCase()
{
    prepareTestEnvironment();
    QVERIFY(m_dir.isValid());
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A skip in initTestCase() skips every test of the class.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (Debian package dbus-daemon; `make test` installs "
              "it): the hand-over over the session bus is not tested");
    // Without forking, the daemon stays the child that m_daemon controls and can end. It makes its
    // socket in the test's folder and prints the address on standard output, where it is read
    // below.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                            QStringLiteral("--address=unix:tmpdir=") + m_dir.path()});
    QVERIFY2(m_daemon.waitForStarted(), qPrintable(m_daemon.errorString()));
    // The output may arrive in pieces, so the loop waits until a whole line is there.
    while (!m_daemon.canReadLine())
        QVERIFY2(m_daemon.waitForReadyRead(startTimeoutMs), "the bus gave no address");
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("brushveil-test-bus"))
                .isConnected());
}

void TestSingleInstance::cleanupTestCase()
{
    // A failed check leaves a test before its own shutDown(), so an editor may still be running
    // here. It goes before the connection and the daemon.
    m_editor.shutDown();
    QDBusConnection::disconnectFromBus(QStringLiteral("brushveil-test-bus"));
    // Nothing is running if the daemon was not found. terminate() only asks it to end, hence the
    // wait.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

void TestSingleInstance::prepare(QProcess &process, const QStringList &arguments,
                                 const QString &workingDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sends the program to the test's bus instead of the user's session bus, where a real editor
    // might own the name.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(variable), m_dir.filePath(QStringLiteral("home")));
    // As a desktop session has it (the folder is the user's alone, as the toolkit checks).
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(BV_PROGRAM));
    process.setArguments(arguments);
    // With no folder given the program starts in m_dir, so relative photo names are looked up
    // there.
    process.setWorkingDirectory(workingDir.isEmpty() ? m_dir.path() : workingDir);
    // Errors of the program appear in the test's own output. A test that wants to read them must
    // set separate channels after this call.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// Waits while the event loop runs: the running editor in this process must answer the call.
bool TestSingleInstance::finishes(QProcess &process)
{
    // A process that has already ended sends no further finished signal, and the wait below would
    // run into its timeout.
    if (process.state() == QProcess::NotRunning)
        return true;
    QSignalSpy finished(&process, &QProcess::finished);
    return finished.wait(startTimeoutMs);
}

void TestSingleInstance::secondStartHandsItsPhotoToTheRunningEditor()
{
    m_editor.launch();
    SingleInstance instance(bus());
    // Starting without photos on a bus where nobody holds the name must make this process the
    // owner; the program started below then finds the name taken.
    QCOMPARE(instance.start({}), SingleInstance::Role::Primary);
    instance.forwardTo(*m_editor.controller());
    QMainWindow *window = m_editor.window();
    // Minimized on purpose, so that the checks at the end show that the hand-over brings the
    // window back.
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());

    // Named relative to the second start's own folder, which is not this process's.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("photos"))));
    const QString photo =
        writeTestPhoto(m_dir.filePath(QStringLiteral("photos/IMG_1.png")), QSize(640, 480));
    QProcess second;
    prepare(second, {QStringLiteral("IMG_1.png")}, m_dir.filePath(QStringLiteral("photos")));
    second.start();
    QVERIFY(finishes(second));
    // Checked first, since the exit code means something only after a normal exit.
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The second start was given just "IMG_1.png", yet the running editor must get the full path
    // under "photos": the name has to be resolved against the sender's folder.
    QTRY_COMPARE(m_editor.screen()->document()->photoPath(), photo);
    QVERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
    m_editor.shutDown();
}

void TestSingleInstance::onlyLocalFilesAreTaken()
{
    m_editor.launch();
    SingleInstance instance(bus());
    QCOMPARE(instance.start({}), SingleInstance::Role::Primary);
    instance.forwardTo(*m_editor.controller());

    // Another program speaking the standard interface: an address that is no local file is left
    // out, the local one is opened.
    const QString photo =
        writeTestPhoto(m_dir.filePath(QStringLiteral("IMG_2.png")), QSize(320, 240));
    // Built by hand instead of through SingleInstance, to test the interface as other programs see
    // it. Open takes the list of addresses and then a map of platform data, empty here.
    QDBusMessage open = QDBusMessage::createMethodCall(
        QLatin1String(SingleInstance::serviceName), QLatin1String(SingleInstance::objectPath),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    open << QStringList{QStringLiteral("https://example.org/IMG_9.jpg"),
                        QUrl::fromLocalFile(photo).toString()}
         << QVariantMap();
    // The call is asynchronous because this same thread has to answer it; a blocking call would
    // keep the event loop from doing so.
    QDBusPendingCall call = bus().asyncCall(open);
    QDBusPendingCallWatcher watcher(call);
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    QVERIFY(answered.wait(startTimeoutMs));
    // The web address is dropped without an error, so the call as a whole must succeed.
    QVERIFY2(!call.isError(), qPrintable(call.error().message()));
    QTRY_COMPARE(m_editor.screen()->document()->photoPath(), photo);
    m_editor.shutDown();
}

void TestSingleInstance::firstStartOwnsTheNameAndALaterOneEnds()
{
    // Two starts of the program itself: the first takes the name and stays. An ordinary start
    // and the photo it is handed say nothing on standard error.
    QProcess first;
    const QString photo0 =
        writeTestPhoto(m_dir.filePath(QStringLiteral("IMG_0.jpg")), QSize(320, 240), "JPEG");
    prepare(first, {photo0});
    // Set after prepare(), which forwards standard error; here it is kept so that it can be read
    // at the end.
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start();
    QVERIFY(first.waitForStarted());
    // The second program may start only when the first holds the name, or the two would race for
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(
        bus().interface()->isServiceRegistered(QLatin1String(SingleInstance::serviceName)),
        startTimeoutMs);

    const QString photo =
        writeTestPhoto(m_dir.filePath(QStringLiteral("IMG_3.png")), QSize(320, 240));
    QProcess second;
    prepare(second, {photo});
    second.start();
    QVERIFY(finishes(second));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // The process must end and the name must leave the bus, so no later start finds an owner that
    // is gone.
    first.terminate();
    QVERIFY(finishes(first));
    QTRY_VERIFY(
        !bus().interface()->isServiceRegistered(QLatin1String(SingleInstance::serviceName)));
    // Read after the end, so it covers the start, the photo handed over and the shutdown.
    const QString said = QString::fromLocal8Bit(first.readAllStandardError());
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

void TestSingleInstance::badOptionWithoutADisplayIsAUsageError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--bogus") << QStringList{QStringLiteral("--bogus")};
    // The toolkit's option takes "xcb" as its value, so "--bogus" is the only thing left to
    // complain about, even with a photo name after it.
    QTest::newRow("beside the toolkit's own")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                       QStringLiteral("--bogus"), QStringLiteral("IMG_1.jpg")};
}

void TestSingleInstance::badOptionWithoutADisplayIsAUsageError()
{
    QFETCH(QStringList, arguments);
    QProcess start;
    prepare(start, arguments);
    // Starts from the environment prepare() has set, so only the display variables change.
    QProcessEnvironment environment = start.processEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(variable));
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::SeparateChannels);
    start.start();
    // A plain blocking wait will do, as this process has no call to answer.
    QVERIFY(start.waitForFinished(startTimeoutMs));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 2);
    const QString said = QString::fromLocal8Bit(start.readAllStandardError());
    // The whole output is compared, so a toolkit message about the missing display would fail the
    // test too. The option is named without its dashes.
    QCOMPARE(said, QStringLiteral("brushveil: Unknown option 'bogus'.\nTry 'brushveil --help'.\n"));
    QVERIFY(start.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_gui_singleinstance.moc"
