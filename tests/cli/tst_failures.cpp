// How the batch form fails: what a killed run leaves is removed by the next, messages name the
// output with the system's reason, and every exit code is the one the table gives.
#include "cli/RenderCommand.h"
#include "support/RenderRun.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Lists the folder twice, with and without hidden files, and takes the second list from the first.
// A name occurs once in a folder, so removeOne() is enough. A folder that does not exist gives an
// empty list.
QStringList hiddenFiles(const QString &folder)
{
    QStringList hidden = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &shown : QDir(folder).entryList(QDir::Files))
        hidden.removeOne(shown);
    return hidden;
}

// `script` under sh in a mount namespace of its own ($0 the program, then `arguments`); false
// when there is none here.
bool privateMountsAvailable()
{
    QProcess probe;
    // Tries the very options that inPrivateMounts() uses on a command that does nothing. -r maps
    // the user to root inside the namespace, so no real root is needed, and -m gives it mounts of
    // its own. If unshare is missing or not permitted the answer is false, and the tests skip.
    probe.start(QStringLiteral("unshare"), {"-rm", "true"});
    return probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

RenderRun inPrivateMounts(const QString &script, const QStringList &arguments)
{
    RenderRun run;
    QProcess child;
    // sh -c takes the first word after the script as $0 and the following ones as $1, $2 and so
    // on. The paths therefore reach the script as arguments and need no quoting in its text beyond
    // "$1".
    child.start(QStringLiteral("unshare"),
                QStringList{"-rm", "sh", "-c", script, QStringLiteral(BV_PROGRAM)} + arguments);
    // After a timeout or a crash run.code keeps the value RenderRun starts with. The error output
    // is collected in either case, so that a failing check can print it.
    if (child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit)
        run.code = child.exitCode();
    run.err = QString::fromLocal8Bit(child.readAllStandardError());
    return run;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested first, Clang answers through __has_feature. That test is nested
// because a compiler without __has_feature could not parse the call in the same condition.
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

} // namespace

class TestFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aKilledRunsTemporariesGoAtTheNextRun();
    void temporariesOfRunsAtWorkAreLeftAlone();
    void exitCodes_data();
    void exitCodes();
    void fullDiskNamesTheOutput();
    void readOnlyOutputFolder();
    void memoryLimits_data();
    void memoryLimits();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The X's are replaced by letters that make the folder's name unique, so that runs side by
    // side do not share it.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/failures-XXXXXX")};
    QString m_photo; // 400 x 300
    // Empty until memoryLimits() makes it. That test takes a non-empty path as the sign that the
    // mask and the BMP below exist as well, so the three have to be made together.
    QString m_large; // 24 MP, made by the first test that needs it
    QString m_largeMask;
    QString m_bulky; // the same, 72 MB as a BMP
};

void TestFailures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_photo = path(QStringLiteral("pattern.jpg"));
    QVERIFY(TestPhotos::writeJpeg(m_photo, TestPhotos::pattern(QSize(400, 300))));
}

void TestFailures::aKilledRunsTemporariesGoAtTheNextRun()
{
    const QString out = path(QStringLiteral("killed-out"));
    QStringList photos;
    // Twelve large photos on four jobs: when the first is reported, most are still to be done, so
    // the kill finds some half written.
    const QImage large = TestPhotos::pattern(QSize(2400, 1800));
    for (int i = 1; i <= 12; ++i) {
        photos << path(QStringLiteral("killed-%1.jpg").arg(i));
        QVERIFY(TestPhotos::writeJpeg(photos.last(), large));
    }
    const QStringList arguments =
        QStringList{"render", "--output-dir", out, "--blur", "80", "--jobs", "4"} + photos;
    // Killed while photos are in work: nothing of it can clean up.
    QProcess batch;
    QString printed;
    QVERIFY2(startUntilPrinted(batch, QStringLiteral(BV_PROGRAM), arguments,
                               QStringLiteral("[1/12]"), &printed),
             qPrintable(printed));
    // On Unix this is SIGKILL, which a process cannot catch. The folder is looked at after
    // waitForFinished(), when nothing can write to it any more.
    batch.kill();
    QVERIFY(batch.waitForFinished(30000));
    QStringList left = hiddenFiles(out);
    // Lock files are hidden too, but the next run's message does not count them. With five hidden
    // files of which one ends in .lock, four temporaries are expected. None at all would leave the
    // test nothing to show, hence the check that follows.
    const qsizetype temporaries =
        left.size() - left.filter(QRegularExpression(QStringLiteral("\\.lock$"))).size();
    QVERIFY2(temporaries > 0, qPrintable(left.join(' ')));

    // renderProcess() is given the arguments without the leading "render", so mid(1) drops it.
    // Otherwise this is the same batch over the same folder.
    const RenderRun again = renderProcess(QStringLiteral(BV_PROGRAM), arguments.mid(1));
    QCOMPARE(again.code, RenderExit::Success);
    QVERIFY2(
        again.err.contains(QStringLiteral("; %1 temporary file%2 of an interrupted run removed")
                               .arg(temporaries)
                               .arg(temporaries == 1 ? "" : "s")),
        qPrintable(again.err + left.join(' ')));
    // The lock files have to be gone as well, though they were not counted. The visible files are
    // then one for each photo, and reading them at full size shows that none was cut short,
    // whether the killed run or this one wrote it.
    QCOMPARE(hiddenFiles(out), QStringList());
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), photos.size());
    for (const QString &name : QDir(out).entryList(QDir::Files))
        QCOMPARE(readShown(QDir(out).filePath(name)).size(), QSize(2400, 1800));
}

// Another task writing into the same folder keeps its temporaries; only runs that hold their
// lock no more, or have none, lose theirs.
void TestFailures::temporariesOfRunsAtWorkAreLeftAlone()
{
    const QString out = path(QStringLiteral("shared-out"));
    QVERIFY(QDir().mkpath(out));
    // The part after ".~bv-" ties a temporary to the lock file of its run. The "a" run has a lock
    // that is held below, the "b" run a lock file that nobody holds, and the "c" run no lock file.
    const QString liveLock = out + QStringLiteral("/.~bv-aaaaaaaaaaa1.lock");
    const QString live = out + QStringLiteral("/.x-blurred.jpg.~bv-aaaaaaaaaaa1-Ab12Cd");
    const QString liveCompanion = live + QStringLiteral(".Q1w2E3");
    const QString staleLock = out + QStringLiteral("/.~bv-bbbbbbbbbbb2.lock");
    const QString stale = out + QStringLiteral("/.y-blurred.jpg.~bv-bbbbbbbbbbb2-Zz9Yy8");
    const QString orphan = out + QStringLiteral("/.z-blurred.png.~bv-ccccccccccc3-Xx7Ww6");
    // Starts like the stale temporary but lacks the ".~bv-" mark, so it has to survive.
    const QString userFile = out + QStringLiteral("/.y-blurred.jpg.notes");
    for (const QString &file : {liveLock, live, liveCompanion, staleLock, stale, orphan, userFile})
        QVERIFY(writeBytes(file, "partial"));
    // The test plays the run at work. The lock belongs to this open file and lasts until it is
    // closed, so the descriptor stays open during render() and is closed before the checks, which
    // may leave the function early. O_CLOEXEC keeps programs started meanwhile from inheriting it.
    const int held = ::open(QFile::encodeName(liveLock).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    const RenderRun run = render({"--output-dir", out, m_photo});
    ::close(held);
    QCOMPARE(run.code, RenderExit::Success);
    QVERIFY2(run.err.contains(QLatin1String("; 2 temporary files of an interrupted run removed")),
             qPrintable(run.err));
    // Of the seven files three go: the stale temporary, the orphan and the stale lock. The message
    // says two because the lock is not counted.
    QStringList expected{QFileInfo(liveLock).fileName(), QFileInfo(live).fileName(),
                         QFileInfo(liveCompanion).fileName(), QFileInfo(userFile).fileName()};
    expected.sort();
    QStringList hidden = hiddenFiles(out);
    hidden.sort();
    QCOMPARE(hidden, expected);
}

void TestFailures::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments"); // {out} stands for a new output folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString good = m_photo;
    const QString notAPhoto = path(QStringLiteral("notes.jpg"));
    QVERIFY(writeBytes(notAPhoto, "a shopping list"));
    // A plain file where a folder is needed: making "in-the-way/out" below it fails with "Not a
    // directory", whatever rights the user has.
    const QString inTheWay = path(QStringLiteral("in-the-way"));
    QVERIFY(writeBytes(inTheWay, "a file"));
    const QString masks = path(QStringLiteral("empty-masks"));
    QVERIFY(QDir().mkpath(masks));

    QTest::newRow("0 every photo written")
        << QStringList{"--output-dir", "{out}", good} << RenderExit::Success << "1 written";
    QTest::newRow("2 unknown option") << QStringList{"--output-dir", "{out}", "--blurr", good}
                                      << RenderExit::Usage << "Unknown option";
    // Both inputs fail for the same reason, so the run ends with that reason's own code. The rows
    // with code 7 show the mixed cases.
    QTest::newRow("3 no photo can be read")
        << QStringList{"--output-dir", "{out}", notAPhoto, path(QStringLiteral("missing.jpg"))}
        << RenderExit::InputUnreadable << "0 written, 0 kept, 2 failed";
    // The message is looked up as plain text, not as a pattern, so the ".*" has to stand in it
    // literally.
    QTest::newRow("4 no photo has its mask")
        << QStringList{"--output-dir", "{out}", "--mask-dir", masks, good}
        << RenderExit::MaskUnreadable << "no mask pattern.* in";
    QTest::newRow("6 output folder cannot be made, with the reason")
        << QStringList{"--output-dir", inTheWay + QStringLiteral("/out"), good}
        << RenderExit::WriteFailed
        << "cannot make the output folder " + inTheWay + "/out: Not a directory";
    QTest::newRow("7 one failed beside one written")
        << QStringList{"--output-dir", "{out}", good, notAPhoto} << RenderExit::SomeFailed
        << "1 written, 0 kept, 1 failed";
    // The folder holds a mask for notes.jpg alone. The good photo therefore fails for want of a
    // mask and notes.jpg because it is no photo; two reasons give SomeFailed although nothing was
    // written.
    const QString notesMask = path(QStringLiteral("notes-mask"));
    QVERIFY(QDir().mkpath(notesMask));
    QVERIFY(
        QImage(QSize(8, 8), QImage::Format_RGB32).save(notesMask + QStringLiteral("/notes.png")));
    QTest::newRow("7 failed for different reasons")
        << QStringList{"--output-dir", "{out}", "--mask-dir", notesMask, good, notAPhoto}
        << RenderExit::SomeFailed << "0 written, 0 kept, 2 failed";
}

void TestFailures::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The row's name gives the folder, so rows do not share outputs: "2 unknown option" becomes
    // "2-unknown-option". Arguments without {out} stay as they are.
    arguments.replaceInStrings(
        QStringLiteral("{out}"),
        path(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    const RenderRun run = render(arguments);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

// A 64 KB memory file system for a 360 KB BMP: the message names the output and the reason,
// and nothing is left beside it.
void TestFailures::fullDiskNamesTheOutput()
{
    if (!privateMountsAvailable())
        QSKIP("No private mount namespace here (unshare -rm)");
    const QString folder = path(QStringLiteral("full-disk"));
    QVERIFY(QDir().mkpath(folder));
    // The memory file system is visible inside the namespace alone and ends with it, so the script
    // itself has to list what is left. It saves the exit code first, because ls would replace it,
    // and sends the list to the error output, which inPrivateMounts() returns.
    const RenderRun run = inPrivateMounts(
        QStringLiteral("mount -t tmpfs -o size=64k full \"$1\" && \"$0\" render --output-dir "
                       "\"$1\" --format bmp \"$2\"; code=$?; ls -A \"$1\" >&2; exit $code"),
        {folder, m_photo});
    QCOMPARE(run.code, RenderExit::WriteFailed);
    QVERIFY2(run.err.contains(QStringLiteral("Cannot write %1/pattern-blurred.bmp: No space left "
                                             "on device")
                                  .arg(folder)),
             qPrintable(run.err));
    // run.err also holds the listing made by the script, so this finds a temporary left in the
    // folder as well as one named in a message.
    QVERIFY2(!run.err.contains(QLatin1String(".~bv-")), qPrintable(run.err));
}

void TestFailures::readOnlyOutputFolder()
{
    if (!privateMountsAvailable())
        QSKIP("No private mount namespace here (unshare -rm)");
    const QString folder = path(QStringLiteral("read-only"));
    QVERIFY(QDir().mkpath(folder));
    // Binding the folder onto itself makes it a mount of its own, which can be made read-only
    // without touching the file system around it. With exec the program takes the shell's place
    // and its exit code is the one returned.
    const RenderRun run = inPrivateMounts(
        QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec "
                       "\"$0\" render --output-dir \"$1\" \"$2\" \"$2\""),
        {folder, m_photo});
    QCOMPARE(run.code, RenderExit::WriteFailed);
    QVERIFY2(run.err.contains(QStringLiteral("cannot write into the output folder %1: Read-only "
                                             "file system")
                                  .arg(folder)),
             qPrintable(run.err));
    // Read from outside the namespace, where the folder is an ordinary one. A bind mount shows the
    // same files, so anything written would be seen here.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFailures::memoryLimits_data()
{
    QTest::addColumn<int>("megabytes"); // of address space (prlimit --as)
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("mustFail"); // else it may also be written
    QTest::addColumn<bool>("bulky");    // a photo file larger than the memory left (a BMP)
    // Where runs hung (a thread that could not start left a wait for ever), aborted (a thread
    // or an allocation failing on a helper thread) or gave no reason, as the memory left allowed.
    QTest::newRow("far too little, masked") << 150 << false << true << true << false;
    QTest::newRow("single, masked, 1 GB") << 1000 << false << true << false << false;
    QTest::newRow("single, no mask, 300 MB") << 300 << false << false << false << false;
    QTest::newRow("single, no mask, 600 MB") << 600 << false << false << false << false;
    QTest::newRow("batch, masked, 250 MB") << 250 << true << true << false << false;
    QTest::newRow("batch, masked, 2 GB") << 2000 << true << true << false << false;
    QTest::newRow("single, file beyond the memory left") << 200 << false << false << true << true;
    QTest::newRow("batch, files beyond the memory left") << 200 << true << false << true << true;
}

// Under a memory limit each photo is written or ends with "not enough memory" in the user's
// language and its own exit code; the run ends, and leaves nothing hidden.
void TestFailures::memoryLimits()
{
    QFETCH(int, megabytes);
    QFETCH(bool, batch);
    QFETCH(bool, masked);
    QFETCH(bool, mustFail);
    QFETCH(bool, bulky);
    if (underAddressSanitizer)
        QSKIP("AddressSanitizer reserves more address space than any of these limits");
    // The pictures are made once and serve the later rows. The mask is a quarter of the photo's
    // size each way and white all over, so the whole photo is to be blurred.
    if (m_large.isEmpty()) {
        m_large = path(QStringLiteral("large.jpg"));
        QVERIFY(TestPhotos::writeJpeg(m_large, TestPhotos::pattern(QSize(6000, 4000))));
        m_largeMask = path(QStringLiteral("large-mask.png"));
        QImage mask(QSize(1500, 1000), QImage::Format_RGB32);
        mask.fill(Qt::white);
        QVERIFY(mask.save(m_largeMask));
        m_bulky = path(QStringLiteral("bulky.bmp"));
        QVERIFY(TestPhotos::pattern(QSize(6000, 4000)).save(m_bulky));
    }
    const QString photo = bulky ? m_bulky : m_large;
    const QString extension = bulky ? QStringLiteral("bmp") : QStringLiteral("jpg");
    // The two flags appear as 0 or 1, as in "memory-250-1-0". `masked` is not part of the name, so
    // a new row differing in that alone would share the folder of another.
    const QString out =
        path(QStringLiteral("memory-%1-%2-%3").arg(megabytes).arg(batch).arg(bulky));
    QVERIFY(QDir().mkpath(out));
    // prlimit counts in bytes. The product is formed in 64 bits: 2000 MB just fits an int, 2048 MB
    // would not.
    QStringList arguments{QStringLiteral("--as=%1").arg(qint64(megabytes) * 1024 * 1024),
                          QStringLiteral(BV_PROGRAM), "render"};
    if (masked)
        arguments << "--mask" << m_largeMask;
    QStringList outputs;
    if (batch) {
        arguments << "--output-dir" << out << "--jobs"
                  << "4";
        for (int i = 1; i <= 4; ++i) {
            // The limit is part of the name because QFile::copy() does not replace an existing
            // file. In the 250 MB row the first copy is large-1-250.jpg and its output
            // large-1-250-blurred.jpg.
            const QString copy =
                path(QStringLiteral("large-%1-%2.%3").arg(i).arg(megabytes).arg(extension));
            QFile::copy(photo, copy);
            arguments << copy;
            outputs << out + QStringLiteral("/large-%1-%2-blurred.%3")
                                 .arg(i)
                                 .arg(megabytes)
                                 .arg(extension);
        }
        // A small photo among the large ones may still be written where they do not fit, so a
        // batch can end with SomeFailed.
        arguments << m_photo;
        outputs << out + QStringLiteral("/pattern-blurred.jpg");
    } else {
        outputs << out + QStringLiteral("/large.") + extension;
        arguments << photo << outputs.first();
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("fr"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
    run.setProcessEnvironment(environment);
    // prlimit sets the limit on itself and then becomes the program, so the exit code and the
    // error output read below are the program's.
    run.start(QStringLiteral("prlimit"), arguments);
    QVERIFY(run.waitForStarted());
    const bool ended = run.waitForFinished(60000);
    // A run that hangs is killed before the check, since a failing check leaves the function at
    // once.
    if (!ended)
        run.kill();
    QVERIFY2(ended, "still at work after a minute: it hangs");
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    // A batch may end in three ways whatever `mustFail` says, as its photos succeed or fail one by
    // one. A single photo that must fail has one code left; otherwise success is allowed too.
    const QList<int> allowed =
        batch ? QList<int>{RenderExit::Success, RenderExit::SomeFailed, RenderExit::OutOfMemory}
        : mustFail ? QList<int>{RenderExit::OutOfMemory}
                   : QList<int>{RenderExit::Success, RenderExit::OutOfMemory};
    QVERIFY2(allowed.contains(run.exitCode()), qPrintable(err));
    if (run.exitCode() != RenderExit::Success)
        QVERIFY2(err.contains(QStringLiteral("il n’y a pas assez de mémoire libre")),
                 qPrintable(err));
    // The summary alone could hide another cause, so every line marked FAILED has to give lack of
    // memory as its reason. The word FAILED stays the same in the French output.
    QStringList otherFailures;
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("FAILED")) &&
            !line.contains(QStringLiteral("FAILED: il n’y a pas assez de mémoire libre")))
            otherFailures << line;
    }
    QVERIFY2(otherFailures.isEmpty(), qPrintable(otherFailures.join(QLatin1Char('\n'))));
    QCOMPARE(hiddenFiles(out), QStringList());
    // An output may be missing, but one that exists under its final name has to be readable.
    for (const QString &output : outputs) {
        if (QFile::exists(output))
            QVERIFY2(!readShown(output).isNull(), qPrintable(output));
    }
    if (batch && run.exitCode() != RenderExit::OutOfMemory)
        QVERIFY(!QDir(out).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestFailures)
#include "tst_failures.moc"
