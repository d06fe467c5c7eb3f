// The contributed scheduler recipes on a real scheduler: a Slurm job array (its own slurmctld,
// slurmd and munged on this machine, in a folder of the test: local-cluster.sh) with one task
// cancelled and submitted again, and GNU parallel, each against one batch run of the same
// photos: every output once, byte for byte the same, the status lines of the shares adding up.
#include "cli/RenderCommand.h"
#include "support/RenderRun.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

constexpr int photoCount = 240;
constexpr int shares = 12;

QString contrib(const QString &script)
{
    return QDir::cleanPath(QStringLiteral(BV_TEST_DATA_DIR "/../../../contrib/") + script);
}

struct Ran
{
    int code = -1;
    QString out;
    QString err;
};

Ran runTool(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &environment, int seconds = 60)
{
    Ran ran;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return ran;
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        ran.code = process.exitCode();
    }
    ran.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
}

bool haveSlurm()
{
    for (const char *tool : {"slurmctld", "slurmd", "munged", "sbatch", "scancel", "sinfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool), {"/usr/sbin", "/usr/bin"})
                .isEmpty())
            return false;
    }
    return true;
}

// The status lines of every share, by input.
QHash<QString, QJsonObject> mergedStatus(const QString &folder, int *lines)
{
    QHash<QString, QJsonObject> byInput;
    *lines = 0;
    for (const QString &name : QDir(folder).entryList({"*.jsonl"}, QDir::Files)) {
        for (const QByteArray &line : readAll(QDir(folder).filePath(name)).split('\n')) {
            if (line.isEmpty())
                continue;
            ++*lines;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            byInput.insert(object.value(QStringLiteral("input")).toString(), object);
        }
    }
    return byInput;
}

} // namespace

class TestScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void slurmArrayWithACancelledTask();
    void gnuParallelOverSshlogins();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Every output, the same as the single run's, and no other file; every photo's status
    // line once.
    void compareWithSingleRun(const QString &out, const QString &statusFolder);
    bool startSlurm(QString *why);

    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/scheduler-XXXXXX")};
    QString m_list;
    QString m_mask;
    QString m_reference;
    QStringList m_photos;
    QProcessEnvironment m_environment;
    bool m_clusterStarted = false; // munged, slurmctld and slurmd of the test: stopped at the end
};

void TestScheduler::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral("photos"))));
    QImage base = TestPhotos::pattern(QSize(320, 240));
    for (int i = 1; i <= photoCount; ++i) {
        // Each photo of its own, so that an output in the wrong place would show.
        QImage photo = base;
        for (int x = 0; x < 320; ++x)
            photo.setPixel(x, i % 240, qRgb(i, 255 - i, (i * 7) % 256));
        m_photos << path(QStringLiteral("photos/IMG %1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        QVERIFY(TestPhotos::writeJpeg(m_photos.last(), photo));
    }
    m_list = path(QStringLiteral("photos.list"));
    QVERIFY(writeBytes(m_list, QFile::encodeName(m_photos.join(QLatin1Char('\n')) + '\n')));
    m_mask = path(QStringLiteral("mask.png"));
    QImage mask(QSize(64, 48), QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    QVERIFY(mask.save(m_mask));
    m_reference = path(QStringLiteral("single-run"));
    const RenderRun single =
        render({"--output-dir", m_reference, "--files-from", m_list, "--mask", m_mask});
    QVERIFY2(single.code == RenderExit::Success, qPrintable(single.err));

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("BRUSHVEIL"), QStringLiteral(BV_PROGRAM));
}

void TestScheduler::cleanupTestCase()
{
    if (m_clusterStarted)
        runTool(contrib(QStringLiteral("slurm/local-cluster.sh")),
                {"stop", path(QStringLiteral("cluster"))}, m_environment);
}

void TestScheduler::compareWithSingleRun(const QString &out, const QString &statusFolder)
{
    const QStringList expected = QDir(m_reference).entryList(QDir::Files, QDir::Name);
    QCOMPARE(expected.size(), photoCount);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString &name : expected) {
        if (readAll(QDir(out).filePath(name)) != readAll(QDir(m_reference).filePath(name)))
            QFAIL(qPrintable(name + QStringLiteral(" differs from the single run's")));
    }
    int lines = 0;
    const QHash<QString, QJsonObject> status = mergedStatus(statusFolder, &lines);
    QCOMPARE(lines, photoCount);
    QCOMPARE(status.size(), photoCount);
    for (const QString &photo : m_photos) {
        const QString state = status.value(photo).value(QStringLiteral("status")).toString();
        QVERIFY2(state == QLatin1String("written") || state == QLatin1String("kept"),
                 qPrintable(photo + QStringLiteral(": ") + state));
    }
}

bool TestScheduler::startSlurm(QString *why)
{
    const QString cluster = path(QStringLiteral("cluster"));
    QDir().mkpath(cluster);
    // The script waits up to two minutes for the node, as a loaded machine may need.
    const Ran started = runTool(contrib(QStringLiteral("slurm/local-cluster.sh")),
                                {"start", cluster, QString::number(shares)}, m_environment, 180);
    m_clusterStarted = started.code == 0;
    *why = started.err;
    m_environment.insert(QStringLiteral("SLURM_CONF"), cluster + QStringLiteral("/slurm.conf"));
    return m_clusterStarted;
}

void TestScheduler::slurmArrayWithACancelledTask()
{
    if (!haveSlurm() && ::geteuid() == 0) {
        runTool(QStringLiteral("flock"),
                {"/tmp/apt.lock", "apt-get", "install", "-y", "--no-install-recommends",
                 "slurm-wlm", "munge"},
                QProcessEnvironment::systemEnvironment(), 600);
    }
    if (!haveSlurm())
        QSKIP("slurm-wlm and munge are not installed and cannot be installed here (needs root "
              "and Debian's packages)");
    QString why;
    QVERIFY2(startSlurm(&why), qPrintable(why));

    const QString out = path(QStringLiteral("slurm-out"));
    const QString status = path(QStringLiteral("slurm-status"));
    const QStringList task{contrib(QStringLiteral("slurm/render-array.sh")),
                           QString::number(shares),
                           m_list,
                           out,
                           status,
                           "--mask",
                           m_mask};
    const QString logs = QStringLiteral("--output=") + path(QStringLiteral("task-%a.log"));
    // Held at first, so that task 5 is surely cancelled before it renders a photo; a core each,
    // all at once, for the scheduler starts the tasks that wait only every few seconds.
    const Ran submitted =
        runTool(QStringLiteral("sbatch"),
                QStringList{"--parsable", "--hold", QStringLiteral("--array=1-%1").arg(shares),
                            "--cpus-per-task=1", logs} +
                    task,
                m_environment);
    QVERIFY2(submitted.code == 0, qPrintable(submitted.err));
    const QString job = submitted.out.trimmed().section(QLatin1Char(';'), 0, 0);
    QCOMPARE(runTool(QStringLiteral("scancel"), {job + QStringLiteral("_5")}, m_environment).code,
             0);
    QCOMPARE(runTool(QStringLiteral("scontrol"), {"release", job}, m_environment).code, 0);
    // The array ends when squeue no longer lists it.
    QTRY_VERIFY2_WITH_TIMEOUT(
        runTool(QStringLiteral("squeue"), {"-h", "-j", job}, m_environment).out.trimmed().isEmpty(),
        "the array did not end within two minutes", 120000);
    int lines = 0;
    const QHash<QString, QJsonObject> before = mergedStatus(status, &lines);
    QVERIFY2(lines > 0 && lines < photoCount, qPrintable(QString::number(lines)));
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), lines);

    // The cancelled task again, alone, as a user submits it: its share is rendered, nothing else.
    const Ran again =
        runTool(QStringLiteral("sbatch"),
                QStringList{"--parsable", "--wait", "--array=5", "--cpus-per-task=1", logs} + task,
                m_environment, 120);
    QVERIFY2(again.code == 0, qPrintable(again.err + QString::fromLocal8Bit(readAll(
                                                         path(QStringLiteral("task-5.log"))))));
    compareWithSingleRun(out, status);
    int after = 0;
    const QHash<QString, QJsonObject> merged = mergedStatus(status, &after);
    for (auto line = before.cbegin(); line != before.cend(); ++line)
        QCOMPARE(merged.value(line.key()), line.value()); // the other shares' lines untouched
}

void TestScheduler::gnuParallelOverSshlogins()
{
    if (QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty())
        QSKIP("GNU parallel is not installed");
    const QString out = path(QStringLiteral("parallel-out"));
    const QString status = path(QStringLiteral("parallel-status"));
    // ":" is this machine without ssh; the recipe is the same for "4/node1,4/node2".
    const Ran ran =
        runTool(contrib(QStringLiteral("parallel/render-parallel.sh")),
                {"2/:", "6", m_list, out, status, "--mask", m_mask}, m_environment, 120);
    QVERIFY2(ran.code == 0, qPrintable(ran.err));
    compareWithSingleRun(out, status);
}

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
