// The batch form as schedulers drive it: photo lists with odd names, shares of a list per task,
// and the status lines each photo leaves.
#include "cli/PhotoList.h"
#include "cli/RenderCommand.h"
#include "support/RenderRun.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

// Each line is one JSON object. The empty piece that split() leaves after the last line break is
// skipped, while a line that is not JSON gives an empty object and still counts, so the callers'
// size checks notice it.
QList<QJsonObject> statusLines(const QString &path)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : readAll(path).split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

} // namespace

class TestFileLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oddNames_data();
    void oddNames();
    void shardsCoverTheListOnce_data();
    void shardsCoverTheListOnce();
    void aShareDependsOnTheNameAlone();
    void statusLinesForEveryOutcome();
    void badListsAndShares_data();
    void badListsAndShares();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/lists-XXXXXX")};
    // Encoded once in initTestCase() and written out under many names, so that the tests with
    // dozens of photos need not encode each one.
    QByteArray m_photo; // a small JPEG's bytes
};

void TestFileLists::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString photo = path(QStringLiteral("pattern.jpg"));
    QVERIFY(TestPhotos::writeJpeg(photo, TestPhotos::pattern(QSize(64, 48))));
    m_photo = readAll(photo);
}

void TestFileLists::oddNames_data()
{
    // Bytes and not QString, because a file name on Unix may hold bytes that are no valid text in
    // any encoding Qt would assume.
    QTest::addColumn<QList<QByteArray>>("names"); // file names as stored, in a folder of the test
    QTest::addColumn<bool>("nullSeparated");
    QTest::addColumn<bool>("fromStandardInput");
    const QList<QByteArray> spaced{"with space.jpg", " leading and trailing .jpg", "tab\there.jpg"};
    QTest::newRow("spaces, a line each") << spaced << false << false;
    QTest::newRow("spaces, from standard input") << spaced << false << true;
    // A line break may be part of a name, but a NUL byte cannot, so only the NUL-separated form
    // can carry these names.
    QTest::newRow("line breaks, NUL-separated")
        << QList<QByteArray>{"two\nlines.jpg", "end\n.jpg", "plain.jpg"} << true << false;
    // A lone \xe9 is "é" in Latin-1 but broken as UTF-8, and \xff and \xfe occur in no UTF-8 text.
    // Passing such a name through a QString could lose its bytes.
    QTest::newRow("not UTF-8, a line each")
        << QList<QByteArray>{"latin1-\xe9t\xe9.jpg", "\xff\xfe.jpg", "ok.jpg"} << false << false;
    QTest::newRow("not UTF-8, NUL-separated from standard input")
        << QList<QByteArray>{"caf\xe9\n.jpg", "ok.jpg"} << true << true;
}

// Every listed photo is written once, whatever bytes its name holds.
void TestFileLists::oddNames()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(bool, nullSeparated);
    QFETCH(bool, fromStandardInput);
    const QString folder = path(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/in")));
    QByteArray list;
    for (const QByteArray &name : names) {
        // Through the name's bytes: some have no QString that names them.
        const QByteArray stored = QFile::encodeName(folder) + "/in/" + name;
        FILE *file = std::fopen(stored.constData(), "wb");
        QVERIFY(file);
        QCOMPARE(std::fwrite(m_photo.constData(), 1, size_t(m_photo.size()), file),
                 size_t(m_photo.size()));
        std::fclose(file);
        // The last name is followed by its separator too. QByteArray keeps its length apart from
        // its content, so the NUL bytes do not end the list.
        list += stored + (nullSeparated ? '\0' : '\n');
    }
    const QString listFile = folder + QStringLiteral("/list");
    QVERIFY(writeBytes(listFile, list));
    QStringList arguments{"--output-dir", folder + QStringLiteral("/out"), "--files-from",
                          fromStandardInput ? QStringLiteral("-") : listFile};
    if (nullSeparated)
        arguments << QStringLiteral("-0");

    // A process of its own is started here, so the list can be fed to its standard input; "-" in
    // place of the list's name asks for that.
    const RenderRun run = renderProcess(QStringLiteral(BV_PROGRAM), arguments,
                                        fromStandardInput ? list : QByteArray());
    QVERIFY2(run.code == RenderExit::Success, qPrintable(run.err));
    // arg() replaces both places marked %1, so three names give "3 photos: 3 written, 0 kept, 0
    // failed".
    const QString summary =
        QStringLiteral("%1 photos: %1 written, 0 kept, 0 failed").arg(names.size());
    QVERIFY2(run.err.contains(summary), qPrintable(run.err));
    const QStringList outputs = QDir(folder + QStringLiteral("/out")).entryList(QDir::Files);
    // The names of the outputs are not compared. Their number shows that no two photos fell on the
    // same output, and their size that each is a whole picture.
    QCOMPARE(outputs.size(), names.size());
    for (const QString &output : outputs)
        QCOMPARE(readShown(QDir(folder + QStringLiteral("/out")).filePath(output)).size(),
                 QSize(64, 48));
}

void TestFileLists::shardsCoverTheListOnce_data()
{
    QTest::addColumn<int>("count");
    // One share is the plain case where the task gets the whole list; 16 shares of 40 photos leave
    // only two or three to a share on average.
    for (const int count : {1, 2, 3, 7, 16})
        QTest::addRow("%d shares", count) << count;
}

// N tasks over one output folder, each given the list in an order of its own, write every photo
// once: none is written twice (no "kept") and none is missing.
void TestFileLists::shardsCoverTheListOnce()
{
    QFETCH(int, count);
    const QString folder = path(QStringLiteral("shards-%1").arg(count));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/in")));
    QStringList photos;
    for (int i = 0; i < 40; ++i) {
        // Padded with zeros to four digits, as in IMG_0007.jpg.
        photos << folder + QStringLiteral("/in/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(writeBytes(photos.last(), m_photo));
    }
    const QString out = folder + QStringLiteral("/out");
    QList<QJsonObject> merged;
    for (int shard = 1; shard <= count; ++shard) {
        // Shuffled anew for every share: if the choice depended on a photo's place in the list,
        // some photos would be taken twice and others not at all.
        std::shuffle(photos.begin(), photos.end(), *QRandomGenerator::global());
        const QString list = folder + QStringLiteral("/list-%1").arg(shard);
        // join() puts no line break after the last name, so the reader also has to accept a final
        // line without one.
        QVERIFY(writeBytes(list, QFile::encodeName(photos.join(QLatin1Char('\n')))));
        const QString status = folder + QStringLiteral("/status-%1.jsonl").arg(shard);
        const RenderRun run = render({"--output-dir", out, "--files-from", list, "--shard",
                                      QStringLiteral("%1/%2").arg(shard).arg(count), "--status",
                                      status, "--jobs", "2"});
        QVERIFY2(run.code == RenderExit::Success, qPrintable(run.err));
        merged << statusLines(status);
    }
    // Taken together the status files have to hold 40 lines. A photo in two shares would make it
    // more, a photo in none fewer; the comparison of the sorted inputs then shows that they are
    // the right ones.
    QCOMPARE(merged.size(), photos.size());
    QStringList inputs;
    for (const QJsonObject &line : merged) {
        QCOMPARE(line.value(QStringLiteral("status")).toString(), QStringLiteral("written"));
        inputs << line.value(QStringLiteral("input")).toString();
    }
    inputs.sort();
    photos.sort();
    QCOMPARE(inputs, photos);
    // Hidden files are counted too, so temporaries or locks left by one of the tasks would show.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), photos.size());
    if (count > 1) {
        // A share is a part, not the whole.
        QVERIFY(!statusLines(folder + QStringLiteral("/status-1.jsonl")).isEmpty() ||
                !statusLines(folder + QStringLiteral("/status-2.jsonl")).isEmpty());
        QVERIFY(statusLines(folder + QStringLiteral("/status-1.jsonl")).size() < photos.size());
    }
}

// Machines that mount the photos elsewhere, or photos whose outputs collide, agree on the share.
void TestFileLists::aShareDependsOnTheNameAlone()
{
    for (const int count : {2, 5, 12}) {
        for (int i = 0; i < 50; ++i) {
            const QString name = QStringLiteral("IMG_%1").arg(i);
            // The folder and the extension must not matter: "IMG_7.jpg", "/mnt/b/IMG_7.jpg" and
            // "other/IMG_7.png" all give the same share. Shares count from 1 up to and including
            // `count`.
            const int share = PhotoList::shardOf({name + QStringLiteral(".jpg"), {}}, count);
            QVERIFY(share >= 1 && share <= count);
            QCOMPARE(PhotoList::shardOf({QStringLiteral("/mnt/b/") + name + ".jpg", {}}, count),
                     share);
            QCOMPARE(PhotoList::shardOf({QStringLiteral("other/") + name + ".png", {}}, count),
                     share);
        }
    }
}

void TestFileLists::statusLinesForEveryOutcome()
{
    const QString folder = path(QStringLiteral("outcomes"));
    const QString out = folder + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    const QString good = folder + QStringLiteral("/good.jpg");
    const QString kept = folder + QStringLiteral("/kept.jpg");
    const QString broken = folder + QStringLiteral("/broken.jpg");
    QVERIFY(writeBytes(good, m_photo) && writeBytes(kept, m_photo));
    QVERIFY(writeBytes(broken, "not a photo"));
    // An output that is already there makes the run keep it instead of writing the photo. Its text
    // is 17 bytes long, the size that the "kept" line has to report below.
    QVERIFY(writeBytes(out + QStringLiteral("/kept-blurred.jpg"), "an earlier result"));
    const QString status = folder + QStringLiteral("/status.jsonl");
    QVERIFY(writeBytes(status, "a line of an earlier run\n"));

    const RenderRun run = render({"--output-dir", out, "--status", status, good, kept, broken,
                                  folder + QStringLiteral("/missing.jpg")});
    QCOMPARE(run.code, RenderExit::SomeFailed);
    const QList<QJsonObject> lines = statusLines(status);
    QCOMPARE(lines.size(), 4); // the earlier run's line is gone
    // The lines are looked up by the input's file name, so the test does not depend on the order
    // in which the photos finish.
    QHash<QString, QJsonObject> byName;
    for (const QJsonObject &line : lines)
        byName.insert(QFileInfo(line.value(QStringLiteral("input")).toString()).fileName(), line);

    const QJsonObject written = byName.value(QStringLiteral("good.jpg"));
    QCOMPARE(written.value(QStringLiteral("status")).toString(), QStringLiteral("written"));
    QCOMPARE(written.value(QStringLiteral("output")).toString(),
             out + QStringLiteral("/good-blurred.jpg"));
    QCOMPARE(written.value(QStringLiteral("bytes")).toInteger(),
             QFileInfo(out + QStringLiteral("/good-blurred.jpg")).size());
    QVERIFY(written.value(QStringLiteral("milliseconds")).isDouble());

    const QJsonObject keptLine = byName.value(QStringLiteral("kept.jpg"));
    QCOMPARE(keptLine.value(QStringLiteral("status")).toString(), QStringLiteral("kept"));
    QCOMPARE(keptLine.value(QStringLiteral("bytes")).toInteger(), 17);

    // One file exists but is no photo, the other does not exist. Both leave a line with a reason
    // that names the file, and no "bytes", since there is no output to measure.
    for (const char *name : {"broken.jpg", "missing.jpg"}) {
        const QJsonObject failed = byName.value(QLatin1String(name));
        QCOMPARE(failed.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
        QVERIFY2(failed.value(QStringLiteral("reason")).toString().contains(QLatin1String(name)),
                 name);
        QVERIFY(!failed.contains(QStringLiteral("bytes")));
    }
}

void TestFileLists::badListsAndShares_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing list") << QStringList{"--files-from", "no-such-list"}
                                  << RenderExit::Usage << "cannot read the list no-such-list";
    // Shares run from 1 to N, so 0/4 and 5/4 lie just outside on either side. x.jpg need not
    // exist: the usage code shows that the options are refused before a photo is read.
    QTest::newRow("share 0") << QStringList{"--shard", "0/4", "x.jpg"} << RenderExit::Usage
                             << "--shard takes I/N";
    QTest::newRow("share beyond") << QStringList{"--shard", "5/4", "x.jpg"} << RenderExit::Usage
                                  << "--shard takes I/N";
    QTest::newRow("share without count")
        << QStringList{"--shard", "3", "x.jpg"} << RenderExit::Usage << "--shard takes I/N";
    QTest::newRow("-0 without a list")
        << QStringList{"-0", "x.jpg"} << RenderExit::Usage << "--null needs --files-from";
    // The option itself is well formed, so this is a failure to write and not a usage mistake.
    QTest::newRow("status into no folder")
        << QStringList{"--status", "no/such/folder/status", "x.jpg"} << RenderExit::WriteFailed
        << "cannot write the status file no/such/folder/status";
}

void TestFileLists::badListsAndShares()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The output folder is put before every row's arguments, so its absence cannot be the mistake
    // that is reported.
    const RenderRun run =
        render(QStringList{"--output-dir", path(QStringLiteral("bad-out"))} + arguments);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestFileLists)
#include "tst_filelists.moc"
