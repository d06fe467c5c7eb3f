/*
 * Writes small image files into a temporary directory, opens each through
 * PhotoFile::initWithFileUrl and compares what the getters report with what was written. A second
 * group of tests calls the shared FileUtils object directly on sizes and in-memory images, with no
 * files involved. Where a slot has a partner ending in _data, Qt Test fills the table from that
 * partner and runs the slot once per row, and QFETCH picks up the row's columns by name. Files
 * stay in the directory for the whole run, so the tests write under different names.
 */
#include "imagefiles/FileUtils.h"
#include "imagefiles/PhotoFile.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots in the order they are declared. A failed QVERIFY or QCOMPARE
// returns from the current slot only, so later lines of that slot may rely on the checks before
// them.
class TestPhotoFile : public QObject
{
    Q_OBJECT

private:
    // Created with the test object and removed, contents included, when that object is destroyed.
    QTemporaryDir m_dir;
    // Only joins the name to the directory; subfolders have to be made separately.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Runs before the other tests; if it fails, Qt Test executes none of them.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void goodPhotoFillsEveryField()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Holiday")));
        const QString file = path(QStringLiteral("Holiday/IMG_0001.JPG"));
        TestPhotos::Metadata metadata;
        metadata.make = QStringLiteral("Canon");
        QVERIFY(TestPhotos::writeJpeg(file, TestPhotos::pattern({640, 480}), metadata));

        const auto photo = PhotoFile::initWithFileUrl(file);
        QCOMPARE(photo->filePath(), file);
        QCOMPARE(photo->fileURL(), file);
        QCOMPARE(photo->fileName(), QStringLiteral("IMG_0001.JPG"));
        QCOMPARE(photo->fileExtension(), QStringLiteral("JPG"));
        QCOMPARE(photo->fileContainerFolderName(), QStringLiteral("Holiday"));
        QCOMPARE(photo->width(), 640);
        QCOMPARE(photo->height(), 480);
        // The size is the plain byte count as text, without a unit or digit grouping.
        QCOMPARE(photo->fileSize(), QString::number(QFileInfo(file).size()));
        // Has to come before the pattern match, which dereferences the optional.
        QVERIFY(photo->fileCreationDate().has_value());
        // Abbreviated month, two-digit day, year; 12-hour clock, seconds without leading zero.
        static const QRegularExpression pattern(
            QStringLiteral("^\\S+-\\d{2}-\\d{4} \\d{2}:\\d{2}:\\d{1,2} \\S+$"));
        // Mar-05-2024 02:07:9 PM would match. The month and the day-half marker may be any text
        // without spaces, so the check does not depend on English names.
        QVERIFY2(pattern.match(*photo->fileCreationDate()).hasMatch(),
                 qPrintable(*photo->fileCreationDate()));
        // Opening a photo leaves its thumbnail null, even when the file is good.
        QVERIFY(photo->thumbnailImg().isNull());
        QVERIFY(photo->metaInfoDict().has_value());
        QCOMPARE(photo->metaInfoDict()->value("PixelWidth").toInt(), 640);
        // A missing group or key yields an empty value, so the comparison fails cleanly instead of
        // crashing.
        QCOMPARE(photo->metaInfoDict()->value("{TIFF}").toMap().value("Make").toString(),
                 QStringLiteral("Canon"));
        QCOMPARE(PhotoFile::exifDict(file), photo->metaInfoDict());
    }

    // The content is PNG in each row. An extension that names no picture format gives way to the
    // content's, while a picture extension is kept with its own letter case, even when it
    // contradicts the content.
    void extensionFollowsTheContentWhereTheNameSaysNone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("none") << "photo"
                              << "png";
        QTest::newRow("not a picture's") << "photo.dat"
                                         << "png";
        QTest::newRow("its own") << "photo.PNG"
                                 << "PNG";
        QTest::newRow("another picture's, kept") << "photo.jpg"
                                                 << "jpg";
    }

    void extensionFollowsTheContentWhereTheNameSaysNone()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        const QString file = path(name);
        // The format is given explicitly because save() would otherwise choose it from the suffix,
        // which "photo" lacks and which would make "photo.jpg" a JPEG.
        QVERIFY(TestPhotos::pattern({40, 30}).save(file, "PNG"));
        QCOMPARE(PhotoFile::initWithFileUrl(file)->fileExtension(), extension);
    }

    void multiPageTiffTakesTheLastPage()
    {
        const QString file = path(QStringLiteral("pages.tif"));
        // Each page has its own size, so the numbers below tell which page was read: 40 x 30 is
        // the last, 300 the width of the first.
        QVERIFY(TestPhotos::writeMultiPageTiff(file, {{300, 200}, {120, 90}, {40, 30}}));
        const auto photo = PhotoFile::initWithFileUrl(file);
        QCOMPARE(photo->width(), 40);
        QCOMPARE(photo->height(), 30);
        // The dictionary describes the first image.
        QCOMPARE(photo->metaInfoDict()->value("PixelWidth").toInt(), 300);
    }

    void storedSizeIgnoresOrientation()
    {
        const QString file = path(QStringLiteral("turned.jpg"));
        // Orientation 6 asks for a quarter turn on display, which swaps the sides: a picture seen
        // as 48 x 64 is stored as 64 x 48.
        QVERIFY(TestPhotos::writeOrientedJpeg(file, {48, 64}, 6));
        const auto photo = PhotoFile::initWithFileUrl(file);
        QCOMPARE(photo->width(), 64);
        QCOMPARE(photo->height(), 48);
    }

    void formatComesFromContent()
    {
        const QString file = path(QStringLiteral("really-a-png.jpg"));
        QVERIFY(TestPhotos::writePng(file, TestPhotos::pattern({33, 21})));
        const auto photo = PhotoFile::initWithFileUrl(file);
        QCOMPARE(photo->width(), 33);
        QCOMPARE(photo->height(), 21);
    }

    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // Has the same content as the empty row; only the second column tells them apart.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("text named jpg") << QByteArray("not a photo at all\n") << true;
        // The length is explicit because the data contains a zero byte, at which a plain string
        // constructor would stop after four bytes. The eleventh byte is the literal's own
        // terminator.
        QTest::newRow("jpeg start only") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 11) << true;
    }

    void brokenFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        // The row's tag in the name keeps one row from finding the file of another.
        const QString file = path(QStringLiteral("broken-%1.jpg").arg(QTest::currentDataTag()));
        if (exists) {
            // The file object's scope ends before the photo is opened, which closes it and flushes
            // the written bytes to disk.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        // This is also a check: Qt Test fails the row if the announced message never arrives. It
        // must be set before the photo is opened.
        if (!exists)
            QTest::ignoreMessage(QtInfoMsg, "Not found");
        const auto photo = PhotoFile::initWithFileUrl(file);
        QCOMPARE(photo->width(), 0);
        QCOMPARE(photo->height(), 0);
        QVERIFY(!photo->metaInfoDict().has_value());
        // A missing file reports "0", the same as an empty one, not an empty string.
        QCOMPARE(photo->fileSize(), QString::number(content.size()));
        // The date needs only an existing file, not a readable picture.
        QCOMPARE(photo->fileCreationDate().has_value(), exists);
        QCOMPARE(photo->fileName(), QFileInfo(file).fileName());
    }

    // The extension is what follows the last dot, but a leading dot belongs to the name. A bare
    // file name has an empty folder.
    void pathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("folder");
        QTest::newRow("camera") << "/media/card/DCIM/IMG_0001.JPG"
                                << "IMG_0001.JPG"
                                << "JPG"
                                << "DCIM";
        QTest::newRow("two dots") << "/home/u/archive.tar.gz"
                                  << "archive.tar.gz"
                                  << "gz"
                                  << "u";
        QTest::newRow("no extension") << "/home/u/photo"
                                      << "photo"
                                      << ""
                                      << "u";
        QTest::newRow("hidden file") << "/home/u/.photo"
                                     << ".photo"
                                     << ""
                                     << "u";
        QTest::newRow("relative") << "photo.png"
                                  << "photo.png"
                                  << "png"
                                  << "";
    }

    void pathParts()
    {
        // The fetched variable hides the path() helper here, so the row's text is passed on
        // unchanged.
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, folder);
        // Expected for each row, so none of these paths may exist, including photo.png in the
        // working directory. With no content to look at, a missing extension stays empty.
        QTest::ignoreMessage(QtInfoMsg, "Not found");
        const auto photo = PhotoFile::initWithFileUrl(path);
        QCOMPARE(photo->fileName(), name);
        QCOMPARE(photo->fileExtension(), extension);
        QCOMPARE(photo->fileContainerFolderName(), folder);
    }

    void sharedUtilsIsOneObject()
    {
        // Compares addresses, so returning a fresh object on each call would fail.
        QCOMPARE(&FileUtils::sharedUtils(), &FileUtils::sharedUtils());
    }

    void aspectFit_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        // Width first: 900 wide gives 900 x 3000 / 4000 = 675 high, within 700. The portrait row
        // goes by height: 700 high gives 525 wide.
        QTest::newRow("landscape") << QSizeF(4000, 3000) << QSizeF(900, 700) << 900.f << 675.f;
        QTest::newRow("portrait") << QSizeF(3000, 4000) << QSizeF(900, 700) << 525.f << 700.f;
        QTest::newRow("small is enlarged") << QSizeF(100, 50) << QSizeF(900, 700) << 900.f << 450.f;
        QTest::newRow("square") << QSizeF(1000, 1000) << QSizeF(900, 700) << 700.f << 700.f;
        // The preview area of the editing screen.
        QTest::newRow("screen") << QSizeF(4000, 3000) << QSizeF(900.6, 700) << 900.6f << 675.45f;
        // Wide but not wide enough: the height limit applies after the width fit.
        QTest::newRow("height limit")
            << QSizeF(1000, 900) << QSizeF(900, 700) << 777.7778f << 700.f;
        // Square into a narrow target: the width limit applies after the height fit.
        QTest::newRow("width limit") << QSizeF(1000, 1000) << QSizeF(500, 700) << 500.f << 500.f;
    }

    void aspectFit()
    {
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, target);
        QFETCH(float, width);
        QFETCH(float, height);
        const QSizeF fitted = FileUtils::sharedUtils().getAspectFitModeSizeWithsize(size, target);
        // A result computed in double precision would pass these two checks but fail the next
        // ones: 777.777... is not exactly a float, and the rounding gap exceeds the tolerance for
        // doubles.
        QCOMPARE(float(fitted.width()), width);
        QCOMPARE(float(fitted.height()), height);
        // Single precision throughout: the doubles hold float values exactly.
        QCOMPARE(fitted.width(), double(float(fitted.width())));
        QCOMPARE(fitted.height(), double(float(fitted.height())));
    }

    void scaleImageGivesExactPixels_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSizeF>("newSize");
        QTest::addColumn<QSize>("expected");
        // Fractional sizes are rounded to whole pixels, 67.5 to 68.
        QTest::newRow("shrink") << QSize(400, 300) << QSizeF(90, 67.5) << QSize(90, 68);
        // A square becomes 30 x 20: the requested size is met exactly, without keeping the
        // proportions.
        QTest::newRow("enlarge") << QSize(10, 10) << QSizeF(30, 20) << QSize(30, 20);
        QTest::newRow("same") << QSize(64, 48) << QSizeF(64, 48) << QSize(64, 48);
    }

    void scaleImageGivesExactPixels()
    {
        QFETCH(QSize, source);
        QFETCH(QSizeF, newSize);
        QFETCH(QSize, expected);
        const QImage image = TestPhotos::pattern(source);
        const QImage scaled = FileUtils::sharedUtils().scaleImage(image, newSize);
        QCOMPARE(scaled.size(), expected);
        QCOMPARE(scaled.format(), QImage::Format_RGB32);
        // The size alone would not reveal a flipped or turned picture.
        QVERIFY(TestPhotos::looksUpright(scaled));
        QCOMPARE(image.size(), source); // a QImage has no display size to change
    }

    void scaleImageFiltersSmoothly()
    {
        // One-pixel checks: point sampling would give pure black or white.
        QImage checks(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        // Each target pixel covers two black and two white source pixels, averaging 127.5.
        const QImage half = FileUtils::sharedUtils().scaleImage(checks, QSizeF(32, 32));
        for (QPoint p : {QPoint(5, 5), QPoint(16, 20), QPoint(30, 2)})
            QVERIFY2(qAbs(qGray(half.pixel(p)) - 128) < 20,
                     qPrintable(QString::number(qGray(half.pixel(p)))));
    }

    void scaleImageKeepsAlpha()
    {
        QImage clear(20, 20, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QImage scaled = FileUtils::sharedUtils().scaleImage(clear, QSizeF(10, 10));
        // The alpha channel survives, though the source's plain ARGB32 becomes premultiplied.
        QCOMPARE(scaled.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(scaled.pixel(5, 5)), 0);
    }

    void scaleImageGivesNothingForBadInput_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSizeF>("newSize");
        QTest::newRow("null image") << QImage() << QSizeF(10, 10);
        QTest::newRow("zero size") << TestPhotos::pattern({8, 8}) << QSizeF(0, 10);
        QTest::newRow("negative size") << TestPhotos::pattern({8, 8}) << QSizeF(10, -1);
        // Each side fits an int, but 1e14 pixels at four bytes each cannot be allocated; the call
        // must return a null image, its only sign of failure.
        QTest::newRow("beyond memory") << TestPhotos::pattern({8, 8}) << QSizeF(1e7, 1e7);
    }

    void scaleImageGivesNothingForBadInput()
    {
        QFETCH(QImage, image);
        QFETCH(QSizeF, newSize);
        QVERIFY(FileUtils::sharedUtils().scaleImage(image, newSize).isNull());
    }
};

// The class is declared in a source file, so the moc output has to be included after it for its
// slots to be found.
QTEST_MAIN(TestPhotoFile)
#include "tst_photofile.moc"
