// Safe writing: a file is replaced only by complete contents, a failed write leaves what was
// there and no partial file, and the failure reaches the caller.
#include "FileSizeLimit.h"
#include "LockedFolder.h"
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/SafeFileWriter.h"
#include "support/TestPhotos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <exiv2/exiv2.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// SHA-256 of the contents. A file that can't be opened gives an empty array, which no real hash
// equals, so a target that vanished differs from the hash taken before.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Hidden entries are included so that a leftover temporary file shows, and sorting by name lets
// two listings be compared directly.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

ImageExportContext contextFor(const QString &sourcePath, const QString &fileType)
{
    ImageExportContext context;
    context.fileTypeToExportImage = fileType;
    context.sourceFilePath = sourcePath;
    context.sourceFileExtension = QFileInfo(sourcePath).suffix();
    // Matches the orientation 6 with which these tests write their source photos.
    context.metaInfoDict = QVariantMap{{QStringLiteral("Orientation"), 6}};
    return context;
}

} // namespace

class TestWritingSafe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void writesCompleteFiles();
    void stagedFileTakesPiecesInAnyOrder();
    void unwritableTargets_data();
    void unwritableTargets();
    void existingTargetUntouchedWhenTheFolderRefuses();
    void existingTargetUntouchedWhenEncodingFails();
    void existingReadOnlyTargetIsNotReplaced();
    void fullDiskLeavesNoPartialFile();
    void writingOverThePhotoThatWasRead();

private:
    QString path(const QString &name) const { return QDir(m_folder).filePath(name); }
    // Lives as long as the test object and holds one subfolder per test; m_folder is the one in
    // use.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/writing-safe-XXXXXX")};
    QString m_folder;
};

void TestWritingSafe::init()
{
    // A fresh folder per test, so that "nothing else is in it" can be checked.
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    // Rows of one function need folders of their own as well: the row "missing folder" of
    // unwritableTargets gets "unwritableTargets-missing-folder".
    if (QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    m_folder = m_dir.filePath(name);
    QDir().mkpath(m_folder);
}

void TestWritingSafe::writesCompleteFiles()
{
    const QString target = path(QStringLiteral("out.bin"));
    QVERIFY(SafeFileWriter::writeFile(target, "first contents").ok);
    // The second text is shorter, 6 bytes after 14, so writing over the old bytes without dropping
    // the rest would show as a leftover tail.
    QVERIFY(SafeFileWriter::writeFile(target, "second").ok);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second"));
    QCOMPARE(folderEntries(m_folder), QStringList{"out.bin"});
}

void TestWritingSafe::stagedFileTakesPiecesInAnyOrder()
{
    const QString target = path(QStringLiteral("out.bmp"));
    QVERIFY(SafeFileWriter::writeFile(target, "earlier").ok);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QByteArray expected(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < expected.size(); ++i)
        expected[i] = char((i * 131) >> 7);
    {
        // Dropped before its commit: the earlier file stays, nothing else is left.
        SafeFileWriter::StagedFile dropped(target);
        QVERIFY(dropped.writeAt(0, expected.constData(), 100));
        QCOMPARE(folderEntries(m_folder).size(), 2);
    }
    QCOMPARE(folderEntries(m_folder), QStringList{"out.bmp"});
    QCOMPARE(fileHash(target), QCryptographicHash::hash("earlier", QCryptographicHash::Sha256));

    // Pieces from several threads, the last one first: the file is whole once committed.
    SafeFileWriter::StagedFile staged(target);
    constexpr int pieces = 16;
    const qsizetype piece = expected.size() / pieces;
    std::vector<std::thread> writers;
    std::atomic<int> refused = 0;
    for (int i = pieces - 1; i >= 0; --i)
        writers.emplace_back([&, i] {
            if (!staged.writeAt(i * piece, expected.constData() + i * piece, size_t(piece)))
                ++refused;
        });
    for (std::thread &writer : writers)
        writer.join();
    QCOMPARE(refused.load(), 0);
    QCOMPARE(fileHash(target), QCryptographicHash::hash("earlier", QCryptographicHash::Sha256));
    QVERIFY(staged.commit().ok);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == expected);
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(folderEntries(m_folder), QStringList{"out.bmp"});
}

void TestWritingSafe::unwritableTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<ImageProblem::Kind>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder")
        << "no/such/folder/out.jpeg" << ImageProblem::Kind::NotFound << "No such file";
    // A plain file stands where a folder is needed. The system's reason differs from the row
    // above, but both count as NotFound.
    QTest::newRow("folder is a file")
        << "plain-file/out.jpeg" << ImageProblem::Kind::NotFound << "Not a directory";
    QTest::newRow("target is a folder")
        << "a-folder" << ImageProblem::Kind::NotRegularFile << "it is a folder";
    QTest::newRow("empty path") << "" << ImageProblem::Kind::WriteFailed << "not a file name";
}

void TestWritingSafe::unwritableTargets()
{
    QFETCH(QString, target);
    QFETCH(ImageProblem::Kind, kind);
    QFETCH(QString, reason);
    // Every row gets the same obstacles, whichever of them its target uses.
    QFile plain(path(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QDir(m_folder).mkdir(QStringLiteral("a-folder"));
    // Taken before the source photo exists, so the expected listing further down is this one plus
    // "source.jpg". That name sorts after "a-folder" and "plain-file", which keeps the appended
    // list in order.
    const QStringList before = folderEntries(m_folder);

    const QString source = path(QStringLiteral("source.jpg"));
    QVERIFY(TestPhotos::writeOrientedJpeg(source, QSize(32, 24), 6));
    // An empty name has to reach the writer as an empty path. Passing it through path() would give
    // the folder itself and test a different case.
    const QString full = target.isEmpty() ? QString() : path(target);
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        full, TestPhotos::pattern(QSize(32, 24)), contextFor(source, "jpeg"));
    QVERIFY(!result.ok);
    QCOMPARE(result.problem.kind, kind);
    QVERIFY2(result.errorString.contains(reason), qPrintable(result.errorString));
    QCOMPARE(folderEntries(m_folder), before + QStringList{"source.jpg"});
    // With a folder as target, nothing may be written inside it either.
    QVERIFY(QDir(path(QStringLiteral("a-folder"))).isEmpty());
}

void TestWritingSafe::existingTargetUntouchedWhenTheFolderRefuses()
{
    const QString source = path(QStringLiteral("source.jpg"));
    const QString target = path(QStringLiteral("earlier-export.jpeg"));
    QVERIFY(TestPhotos::writeOrientedJpeg(source, QSize(32, 24), 6));
    QVERIFY(TestPhotos::writeJpeg(target, TestPhotos::pattern(QSize(10, 10))));
    const QByteArray before = fileHash(target);
    const QStringList entries = folderEntries(m_folder);

    // Declared outside the block so that the result outlives the locked object, whose lifetime
    // covers only the write.
    ImageWriteResult result;
    {
        LockedFolder locked(m_folder);
        // Some users, such as root, can write despite the folder's permissions, and then there
        // would be no refusal to test.
        if (!locked.isLocked())
            QSKIP("This file system lets the test user write into a read-only folder");
        result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
            target, TestPhotos::pattern(QSize(32, 24)), contextFor(source, "jpeg"));
    }
    QVERIFY(!result.ok);
    // The message has to name the file the user asked for, with its full path.
    QVERIFY2(result.errorString.contains(target), qPrintable(result.errorString));
    QCOMPARE(result.problem.kind, ImageProblem::Kind::PermissionDenied);
    QCOMPARE(fileHash(target), before);
    QCOMPARE(folderEntries(m_folder), entries);
}

void TestWritingSafe::existingTargetUntouchedWhenEncodingFails()
{
    const QString target = path(QStringLiteral("earlier-export.gif"));
    // PNG data under a .gif name is enough here: the file only has to stay byte for byte the same.
    QVERIFY(TestPhotos::writePng(target, TestPhotos::pattern(QSize(10, 10))));
    const QByteArray before = fileHash(target);

    // No source photo is set, so the failure can come only from the image. GIF stores its width in
    // 16 bits, at most 65535, and the image below is 70000 wide.
    ImageExportContext context;
    context.fileTypeToExportImage = QStringLiteral("gif");
    // Wider than a GIF can be: the encoder refuses.
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, QImage(70000, 2, QImage::Format_RGB32), context);
    QVERIFY(!result.ok);
    QVERIFY(!result.errorString.isEmpty());
    QCOMPARE(fileHash(target), before);
    QCOMPARE(folderEntries(m_folder), QStringList{"earlier-export.gif"});

    // An image without any pixels must be refused as well, before the existing file is touched.
    const ImageWriteResult nothing =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(target, QImage(), context);
    QVERIFY(!nothing.ok);
    QCOMPARE(fileHash(target), before);
}

void TestWritingSafe::existingReadOnlyTargetIsNotReplaced()
{
    // Permission bits don't stop root, so the read-only target would be no obstacle.
    if (::geteuid() == 0)
        QSKIP("The superuser may write any file");
    const QString target = path(QStringLiteral("protected.png"));
    QVERIFY(TestPhotos::writePng(target, TestPhotos::pattern(QSize(10, 10))));
    // Only the file is read-only; its folder stays writable. Renaming a new file over it needs
    // just the folder's permission and would succeed, so the writer has to respect the target's
    // own permissions.
    QFile::setPermissions(target, QFile::ReadOwner);
    const QByteArray before = fileHash(target);
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, TestPhotos::pattern(QSize(20, 20)), ImageExportContext{});
    QVERIFY(!result.ok);
    QCOMPARE(fileHash(target), before);
    QCOMPARE(folderEntries(m_folder), QStringList{"protected.png"});
}

void TestWritingSafe::fullDiskLeavesNoPartialFile()
{
    const QString target = path(QStringLiteral("earlier-export.bmp"));
    QVERIFY(TestPhotos::writePng(target, TestPhotos::pattern(QSize(10, 10))));
    const QByteArray before = fileHash(target);

    FileSizeLimit limit(16 * 1024);
    QVERIFY(limit.isSet());
    ImageExportContext context;
    context.fileTypeToExportImage = QStringLiteral("bmp");
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, TestPhotos::pattern(QSize(200, 200)), context);
    limit.lift();

    QVERIFY(!result.ok);
    // The system's own reason, not a guess.
    QVERIFY2(result.errorString.contains(QLatin1String("File too large")),
             qPrintable(result.errorString));
    QCOMPARE(fileHash(target), before);
    QCOMPARE(folderEntries(m_folder), QStringList{"earlier-export.bmp"});
}

// Source and target are the same path, so the writer must take what it needs from the old photo
// before replacing it. The test then reads the file again for its pixels, orientation and camera
// make.
void TestWritingSafe::writingOverThePhotoThatWasRead()
{
    const QString photo = path(QStringLiteral("IMG_0001.JPG"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.exifThumbnail = true;
    QVERIFY(TestPhotos::writeOrientedJpeg(photo, QSize(64, 48), 6, metadata));

    QImageReader reader(photo);
    // Applies the stored orientation while reading, so the image handed to the writer is already
    // upright.
    reader.setAutoTransform(true);
    QImage rendered = reader.read();
    QVERIFY(TestPhotos::looksUpright(rendered));
    // A visible change, so that the new contents are told from the old.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < rendered.width(); ++x)
            rendered.setPixel(x, y, qRgb(255, 255, 255));

    ImageExportContext context = contextFor(photo, "JPG");
    context.arrformatsSupportedByIM = {"jpg", "tiff", "bmp", "gif", "png"};
    const ImageWriteResult result =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(photo, rendered, context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    // One entry under the same name: no temporary file, no backup, no second spelling of the
    // extension.
    QCOMPARE(folderEntries(m_folder), QStringList{"IMG_0001.JPG"});

    QImageReader again(photo);
    again.setAutoTransform(true);
    const QImage shown = again.read();
    // If upright pixels had been stored next to orientation 6, this reader would turn them once
    // more and report 48 by 64.
    QCOMPARE(shown.size(), QSize(64, 48));
    QVERIFY(TestPhotos::looksUpright(shown));
    // The point lies inside the eight rows painted white. JPEG is lossy, so nearly white is
    // accepted.
    QVERIFY(shown.pixelColor(32, 2).lightness() > 240);

    auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
    image->readMetadata();
    // Together with the upright view above, a tag of 6 shows that the pixels were turned back for
    // storage and not just written as rendered.
    QCOMPARE(Exiv2Compat::toInteger(image->exifData()["Exif.Image.Orientation"]), 6);
    QCOMPARE(QString::fromStdString(image->exifData()["Exif.Image.Make"].toString()),
             QStringLiteral("Kestrel"));
}

QTEST_GUILESS_MAIN(TestWritingSafe)
#include "tst_writing_safe.moc"
