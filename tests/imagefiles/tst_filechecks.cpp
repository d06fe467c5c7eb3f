// The checks made before an export or a share: availability, the immutable flag, read-only
// files and folders, and the existing files a target would replace.
#include "ImmutableFlag.h"
#include "LockedFolder.h"
#include "imagefiles/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Creates the file, or empties an existing one, and leaves the single byte "x" in it. True means
// that both the opening and the one-byte write succeeded.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A file nobody may write, even the superuser (the immutable flag needs the right to set it).
class LockedFile
{
public:
    explicit LockedFile(const QString &path) : m_path(path)
    {
        // The permission bits go first: once the immutable flag is set, Linux refuses to change
        // the file's mode.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // The result is kept instead of checked here, because a constructor cannot skip a test.
        // The caller asks isImmutable() and skips.
        m_immutable = setImmutableFlag(path, true);
    }
    ~LockedFile()
    {
        // Undone in the reverse order, since the mode cannot change while the flag is on. A file
        // left immutable could not be deleted with the temporary folder either.
        if (m_immutable)
            setImmutableFlag(m_path, false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    // A copy would lift the lock in its own destructor while the first object still counts on it.
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;
    bool isImmutable() const { return m_immutable; }

private:
    QString m_path;
    bool m_immutable = false;
};

} // namespace

// collisions_data() puts a Kind into a table column and QFETCH takes it out again, which goes
// through Qt's meta-type system. The macro specialises a Qt template, so it stands at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(FileChecks::TargetProblem)
Q_DECLARE_METATYPE(FileChecks::Collision::Kind)

class TestFileChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and each data row. The rows of
    // collisions() rely on it: files left by one row would count as existing in the next.
    void init();
    void cleanup();

    void plainFilesAndFolders();
    void lockedFile();
    void lockedFolderRefusesBeforeWriting();
    void protectedTargetFile();
    void collisions_data();
    void collisions();
    void theOriginalUnderAnotherName();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    // Held by pointer so that init() can put a new folder in place for the next row. Destroying
    // the object deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileChecks::init()
{
    // The macro is a string literal joined to the rest at compile time. Qt replaces the XXXXXX to
    // get a name not yet in use.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral(BV_TEST_TMP_DIR "/checks-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void TestFileChecks::cleanup()
{
    // A LockedFile is local to its test function, so its lock is already lifted when the folder is
    // deleted here.
    m_dir.reset();
}

void TestFileChecks::plainFilesAndFolders()
{
    const QString file = path(QStringLiteral("photo.jpg"));
    QVERIFY(touch(file));
    const QString missing = path(QStringLiteral("missing.jpg"));

    QVERIFY(FileChecks::checkForFileAvailabilityAtFilePath(file));
    QVERIFY(!FileChecks::checkForFileAvailabilityAtFilePath(missing));
    QVERIFY(!FileChecks::checkForFileAvailabilityAtFilePath(QString()));

    QVERIFY(!FileChecks::checkForLockedFile(file));
    // A missing file is not locked, yet the check below calls it read-only: the two answers differ
    // on purpose for the same path.
    QVERIFY(!FileChecks::checkForLockedFile(missing));

    QVERIFY(!FileChecks::checkForReadOnlyFilePath(file));
    // What is not there cannot be written either.
    QVERIFY(FileChecks::checkForReadOnlyFilePath(missing));

    QVERIFY(!FileChecks::checkForReadOnlyParentFolderPath(m_dir->path()));
    QVERIFY(FileChecks::checkForReadOnlyParentFolderPath(path(QStringLiteral("no-folder"))));
    QVERIFY(
        !FileChecks::checkForReadOnlyParentFolder({{QStringLiteral("FolderPath"), m_dir->path()}}));
    // Without a "FolderPath" entry there is no folder to ask about, and the answer is read-only,
    // so an unknown folder is refused.
    QVERIFY(FileChecks::checkForReadOnlyParentFolder({}));

    // A missing file is the ordinary new export. The target check therefore has to accept it,
    // although checkForReadOnlyFilePath() has just returned true for the same path.
    QCOMPARE(FileChecks::checkExportTarget(missing), FileChecks::TargetProblem::None);
    QCOMPARE(FileChecks::checkExportTarget(file), FileChecks::TargetProblem::None);
    QCOMPARE(FileChecks::checkExportTarget(path(QStringLiteral("no-folder/out.jpg"))),
             FileChecks::TargetProblem::FolderMissing);
}

void TestFileChecks::lockedFile()
{
    const QString file = path(QStringLiteral("locked.jpg"));
    QVERIFY(touch(file));
    LockedFile locked(file);
    if (!locked.isImmutable())
        QSKIP("The immutable flag cannot be set here (it needs CAP_LINUX_IMMUTABLE)");
    // An expected message is used up when it appears, and the test fails if it does not. Hence it
    // is announced again before checkExportTarget().
    QTest::ignoreMessage(QtInfoMsg, "File is locked");
    QVERIFY(FileChecks::checkForLockedFile(file));
    QVERIFY(FileChecks::checkForReadOnlyFilePath(file));
    QTest::ignoreMessage(QtInfoMsg, "File is locked");
    // The file has lost its write bits as well, so this also fixes the precedence: FileLocked is
    // reported ahead of FileReadOnly.
    QCOMPARE(FileChecks::checkExportTarget(file), FileChecks::TargetProblem::FileLocked);
}

void TestFileChecks::lockedFolderRefusesBeforeWriting()
{
    const QString folder = path(QStringLiteral("card"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("card")));
    LockedFolder locked(folder);
    if (!locked.isLocked())
        QSKIP("This file system lets the test user write into a read-only folder");
    QVERIFY(FileChecks::checkForReadOnlyParentFolderPath(folder));
    QVERIFY(FileChecks::checkForReadOnlyParentFolder({{QStringLiteral("FolderPath"), folder}}));
    // No out.png is ever made here, so the refusal has to come from the folder alone, and as
    // FolderReadOnly, not FolderMissing.
    QCOMPARE(FileChecks::checkExportTarget(QDir(folder).filePath(QStringLiteral("out.png"))),
             FileChecks::TargetProblem::FolderReadOnly);
}

void TestFileChecks::protectedTargetFile()
{
    if (::geteuid() == 0)
        QSKIP("The superuser may replace a read-only file; the immutable flag is tested apart");
    const QString file = path(QStringLiteral("protected.png"));
    QVERIFY(touch(file));
    // The folder stays writable, so the problem found is the file's own. It also lets cleanup()
    // delete the file without restoring its mode.
    QFile::setPermissions(file, QFile::ReadOwner);
    QVERIFY(FileChecks::checkForReadOnlyFilePath(file));
    QCOMPARE(FileChecks::checkExportTarget(file), FileChecks::TargetProblem::FileReadOnly);
}

void TestFileChecks::collisions_data()
{
    // The values streamed into a row must follow these columns in order and type. File names are
    // bare here; collisions() turns them into paths.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("loaded"); // the photo being edited, "" for none
    QTest::addColumn<QString>("target");
    QTest::addColumn<FileChecks::Collision::Kind>("kind");
    QTest::addColumn<QString>("named"); // the file the confirmation names
    QTest::addColumn<bool>("isLoadedPhoto");

    using C = FileChecks::Collision;
    const QStringList card{"IMG_0001.JPG", "IMG_0002.JPG"};
    QTest::newRow("new name") << card << "IMG_0001.JPG"
                              << "IMG_0001-blurred.jpg" << C::None << "" << false;
    QTest::newRow("Return on the original's name")
        << card << "IMG_0001.JPG"
        << "IMG_0001.jpg" << C::LetterCase << "IMG_0001.JPG" << true;
    QTest::newRow("the original itself") << card << "IMG_0001.JPG"
                                         << "IMG_0001.JPG" << C::SameName << "IMG_0001.JPG" << true;
    // The target collides with the second photo while the first is loaded, so a collision alone
    // must not set isLoadedPhoto.
    QTest::newRow("another photo by letter case")
        << card << "IMG_0001.JPG"
        << "img_0002.jpg" << C::LetterCase << "IMG_0002.JPG" << false;
    QTest::newRow("an earlier export") << QStringList{"IMG_0001.JPG", "out.png"} << "IMG_0001.JPG"
                                       << "out.png" << C::SameName << "out.png" << false;
    QTest::newRow("no photo loaded") << card << ""
                                     << "img_0001.jpg" << C::LetterCase << "IMG_0001.JPG" << false;
}

void TestFileChecks::collisions()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, loaded);
    QFETCH(QString, target);
    QFETCH(FileChecks::Collision::Kind, kind);
    QFETCH(QString, named);
    QFETCH(bool, isLoadedPhoto);

    for (const QString &name : existing)
        QVERIFY(touch(path(name)));
    // An empty name stays an empty path, because path() of an empty name would give the test
    // folder itself.
    const FileChecks::Collision found =
        FileChecks::collisionForTarget(path(target), loaded.isEmpty() ? QString() : path(loaded));
    QCOMPARE(found.kind, kind);
    // The expected path has the spelling found on disk: the target IMG_0001.jpg must report
    // IMG_0001.JPG.
    QCOMPARE(found.existingPath, named.isEmpty() ? QString() : path(named));
    QCOMPARE(found.isLoadedPhoto, isLoadedPhoto);
}

void TestFileChecks::theOriginalUnderAnotherName()
{
    // What a case-folding file system does: another name that opens the same file.
    const QString original = path(QStringLiteral("IMG_0001.JPG"));
    const QString other = path(QStringLiteral("holiday.jpg"));
    QVERIFY(touch(original));
    // A hard link gives one file two names. Since holiday.jpg has nothing in common with the
    // original's name, comparing names cannot find this collision.
    QCOMPARE(::link(QFile::encodeName(original).constData(), QFile::encodeName(other).constData()),
             0);
    const FileChecks::Collision found = FileChecks::collisionForTarget(other, original);
    QCOMPARE(found.kind, FileChecks::Collision::SameName);
    // The path reported is the original's, not the target that was asked about.
    QCOMPARE(found.existingPath, original);
    QVERIFY(found.isLoadedPhoto);
}

QTEST_GUILESS_MAIN(TestFileChecks)
#include "tst_filechecks.moc"
