// Safe writing of a file that did not exist: it appears complete under its name with the
// permissions any new file gets, or not at all, and never replaces a file that turns up.
#include "FileSizeLimit.h"
#include "imagefiles/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Calls SafeFileWriter::writeFile in an empty temporary directory and judges it by what the
// directory then holds as well as by the result it returns. init() makes a fresh directory before
// each test function and data row, so a listing shows just what that one write left. One test
// compares name, bytes and permission bits under three umasks; the other caps the file size below
// the data and expects an error and an empty listing.
class TestWritingNewFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void newFileIsCompleteWithTheUmasksPermissions_data();
    void newFileIsCompleteWithTheUmasksPermissions();
    void fullDiskLeavesNothingBehind();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList entries() const
    {
        // Hidden and system entries are listed too, so a temporary file left under a dot name
        // would fail the comparisons.
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWritingNewFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral(BV_TEST_TMP_DIR "/new-files-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void TestWritingNewFiles::newFileIsCompleteWithTheUmasksPermissions_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    // The expected mode is 0666 with the mask's bits cleared: 0666 & ~022 = 0644.
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("077") << 077 << 0600;
    QTest::newRow("002") << 002 << 0664;
}

void TestWritingNewFiles::newFileIsCompleteWithTheUmasksPermissions()
{
    QFETCH(int, mask);
    QFETCH(int, mode);
    const QByteArray contents(3 * 1024 * 1024 + 17, 'p');
    // The umask belongs to the whole process, so it is put back right after the write, before a
    // failing check can return early.
    const mode_t saved = ::umask(mode_t(mask));
    const ImageWriteResult result = SafeFileWriter::writeFile(path("export.png"), contents);
    ::umask(saved);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(entries(), QStringList{"export.png"});
    QFile file(path("export.png"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), contents);
    struct stat info
    {
    };
    QCOMPARE(::stat(qPrintable(path("export.png")), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), mode);
}

void TestWritingNewFiles::fullDiskLeavesNothingBehind()
{
    FileSizeLimit limit(16 * 1024);
    QVERIFY(limit.isSet());
    const ImageWriteResult result =
        SafeFileWriter::writeFile(path("export.bmp"), QByteArray(200 * 1024, 'b'));
    // Lifted before the checks, which return from the function when they fail.
    limit.lift();

    QVERIFY(!result.ok);
    QVERIFY2(result.errorString.contains("export.bmp"), qPrintable(result.errorString));
    QCOMPARE(entries(), QStringList());
}

QTEST_GUILESS_MAIN(TestWritingNewFiles)
#include "tst_writing_new_files.moc"
