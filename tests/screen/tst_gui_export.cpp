#include "EditorFixture.h"
#include "ImmutableFlag.h"
#include "controls/FlatSlider.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QUrl>

// Receives what the editor asks the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

class TestExport : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;
    OpenedUrls opened;

    MainScreenVC *s() const { return f.screen(); }

    QFileDialog *openSavePanel()
    {
        s()->btnExportDenoisedImageTapped(s()->btnExport);
        QFileDialog *panel = nullptr;
        [&] {
            QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("savePanel")) &&
                        panel->isVisible());
        }();
        return panel;
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QDesktopServices::setUrlHandler("file", &opened, "open");
    }
    void init() { f.launch(); }
    void cleanup()
    {
        f.shutDown();
        opened.urls.clear();
    }

    void formatOrder_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("firstTitle");
        QTest::newRow("JPG") << "JPG" << QStringList{"jpg", "tiff", "bmp", "gif", "png"}
                             << "JPEG (*.jpg)";
        QTest::newRow("png") << "png" << QStringList{"png", "jpeg", "tiff", "bmp", "gif"}
                             << "PNG (*.png)";
        QTest::newRow("TIFF") << "TIFF" << QStringList{"tiff", "jpeg", "bmp", "gif", "png"}
                              << "Tiff (*.tiff)";
        QTest::newRow("gif") << "gif" << QStringList{"gif", "jpeg", "tiff", "bmp", "png"}
                             << "GIF (*.gif)";
        QTest::newRow("bmp") << "bmp" << QStringList{"bmp", "jpeg", "tiff", "gif", "png"}
                             << "BMP (*.bmp)";
        QTest::newRow("three-letter tif")
            << "tif" << QStringList{"jpeg", "tiff", "bmp", "gif", "png"} << "JPEG (*.jpg)";
    }
    void formatOrder()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, extensions);
        QFETCH(QString, firstTitle);
        const ExportFormats formats = MainScreenVC::exportFormatsForSourceExtension(extension);
        QCOMPARE(formats.extensions, extensions);
        QCOMPARE(formats.titles.first(), firstTitle);
        QCOMPARE(formats.titles.size(), 5);
    }

    void jpgSourceOpensWithQualityShown()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("IMG_0042.JPG"), {320, 240}, "JPEG"));
        QFileDialog *panel = openSavePanel();
        QVERIFY(panel);
        QCOMPARE(panel->windowModality(), Qt::WindowModal);
        auto *popup = panel->findChild<QComboBox *>("btnPopupFileFormat");
        QCOMPARE(popup->currentText(), QString("JPEG (*.jpg)"));
        QVERIFY(panel->findChild<QWidget *>("viewExportQuality")->isVisibleTo(panel));
        QCOMPARE(s()->arrformatsSupportedByIM().first(), QString("jpg"));
        panel->reject();
    }

    void pngSourceHidesQualityUntilJpegIsChosen()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("shot.png"), {320, 240}, "PNG"));
        QFileDialog *panel = openSavePanel();
        QVERIFY(panel);
        auto *popup = panel->findChild<QComboBox *>("btnPopupFileFormat");
        QWidget *quality = panel->findChild<QWidget *>("viewExportQuality");
        QCOMPARE(popup->currentText(), QString("PNG (*.png)"));
        QVERIFY(!quality->isVisibleTo(panel));
        popup->setCurrentIndex(1);
        QVERIFY(quality->isVisibleTo(panel));
        QCOMPARE(panel->defaultSuffix(), QString("jpeg"));
        panel->reject();
    }

    void exportWritesTheFileAndOpensIt()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("source.jpg"), {640, 480}, "JPEG"));
        // Export is refused while the intake's delayed preview computes.
        f.waitForIntakeRepaint();
        QTRY_VERIFY(!s()->isRunningAlgorithm());
        QFileDialog *panel = openSavePanel();
        QVERIFY(panel);
        auto *popup = panel->findChild<QComboBox *>("btnPopupFileFormat");
        popup->setCurrentIndex(s()->arrformatsSupportedByIM().indexOf("png"));
        const QString target = dir.filePath("result.png");
        panel->selectFile(target);
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        static_cast<QDialog *>(panel)->accept();
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().first().toBool(), true);
        QImage written(target);
        QCOMPARE(written.size(), QSize(640, 480));
        QTRY_COMPARE(opened.urls.value(0), QUrl::fromLocalFile(target));
        QVERIFY(!s()->isRunningAlgorithm());
        QCOMPARE(s()->lastExportedImage().size(), QSize(640, 480));
    }

    void shareRendersWithoutWriting()
    {
        const QString source = writeTestPhoto(dir.filePath("share.jpg"), {200, 100}, "JPEG");
        s()->photoDraggedWithPath(source);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        s()->btnSocialShareImageTapped(s()->btnShareService);
        QVERIFY(done.wait(20000));
        QMenu *picker = nullptr;
        QTRY_VERIFY((picker = s()->btnExport->findChild<QMenu *>("sharingServicePicker")));
        picker->actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(200, 100));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        QVERIFY(opened.urls.isEmpty());
        picker->close();
    }

    void shareOfAnUnavailablePhotoAlerts_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("missing") << false << "ERROR_PHOTO_NOT_AVAILABLE";
        QTest::newRow("locked") << true << "ERROR_ACCESS_DENIED_SOURCE";
    }
    void shareOfAnUnavailablePhotoAlerts()
    {
        QFETCH(bool, lock);
        QFETCH(QString, messageKey);
        const QString source =
            writeTestPhoto(dir.filePath(lock ? "locked.jpg" : "gone.jpg"), {64, 64}, "JPEG");
        s()->photoDraggedWithPath(source);
        if (lock) {
            if (!setImmutableFlag(source, true))
                QSKIP("setting the immutable flag needs CAP_LINUX_IMMUTABLE");
        } else {
            QFile::remove(source);
        }
        s()->btnSocialShareImageTapped(s()->btnShareService);
        if (lock)
            setImmutableFlag(source, false);
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = f.window()->findChild<QMessageBox *>()) && alert->isVisible());
        QCOMPARE(alert->text(), f.app->getLocalizedStringForKey("ERROR_CANT_SHARE_IMAGE"));
        QCOMPARE(alert->informativeText(), "\n " + f.app->getLocalizedStringForKey(messageKey));
        alert->accept();
    }
};

QTEST_MAIN(TestExport)
#include "tst_gui_export.moc"
