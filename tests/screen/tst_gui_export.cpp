#include "EditorFixture.h"
#include "ImmutableFlag.h"
#include "controls/FlatSlider.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageLimits.h"
#include "paint/AKPaintView.h"
#include "screen/ExportProgressView.h"
#include "screen/PreviewController.h"
#include "screen/SettingsPanel.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QUrl>
#include <algorithm>
#include <cmath>

// Receives what the editor asks the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

// Which pixels of a written file are painted over (darkened to black by the vignette).
struct Mask
{
    int width = 0, height = 0, count = 0;
    std::vector<bool> on;
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && on[std::size_t(y) * width + x];
    }
    bool within(const Mask &other) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) && !other.at(x, y))
                    return false;
        return true;
    }
    // Square neighbourhoods; separable passes keep it fast on full-size photos.
    Mask grown(int r, bool dilate) const
    {
        Mask rows = *this, out = *this;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool v = !dilate;
                for (int d = -r; d <= r; ++d) {
                    const bool p = (x + d < 0 || x + d >= width) ? !dilate : at(x + d, y);
                    v = dilate ? (v || p) : (v && p);
                }
                rows.on[std::size_t(y) * width + x] = v;
            }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool v = !dilate;
                for (int d = -r; d <= r; ++d) {
                    const bool p = (y + d < 0 || y + d >= height) ? !dilate : rows.at(x, y + d);
                    v = dilate ? (v || p) : (v && p);
                }
                out.on[std::size_t(y) * width + x] = v;
            }
        return out;
    }
    Mask eroded(int r) const { return grown(r, false); }
    Mask dilated(int r) const { return grown(r, true); }
};

static Mask maskOf(const QImage &written)
{
    const QImage image = written.convertToFormat(QImage::Format_RGB32);
    Mask m;
    m.width = image.width();
    m.height = image.height();
    m.on.resize(std::size_t(m.width) * m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const QRgb p = image.pixel(x, y);
            const bool painted = qRed(p) + qGreen(p) + qBlue(p) < 3 * 40;
            m.on[std::size_t(y) * m.width + x] = painted;
            m.count += painted;
        }
    return m;
}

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
        return visibleSavePanel();
    }

    QFileDialog *visibleSavePanel()
    {
        QFileDialog *panel = nullptr;
        [&] {
            QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("savePanel")) &&
                        panel->isVisible());
        }();
        return panel;
    }

    // Chooses the format and the file in the open panel and accepts it.
    static void acceptSavePanel(MainScreenVC *screen, QFileDialog *panel, const QString &target,
                                const char *format)
    {
        auto *popup = panel->findChild<QComboBox *>("btnPopupFileFormat");
        popup->setCurrentIndex(screen->arrformatsSupportedByIM().indexOf(format));
        // Typed into the name field, as a user does; a selection the panel applies once its
        // folder has loaded would not replace the name.
        auto *name = panel->findChild<QLineEdit *>("fileNameEdit");
        name->setText(target);
        static_cast<QDialog *>(panel)->accept();
    }

    // Exports to a PNG through the panel and returns what was written.
    QImage exportToPng(const QString &target)
    {
        QFileDialog *panel = openSavePanel();
        if (!panel)
            return {};
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, target, "png");
        if (!done.wait(60000) || !done.first().first().toBool())
            return {};
        return QImage(target);
    }

    // A stroke, then its preview.
    void stroke(QPoint from, QPoint to)
    {
        const quint64 before = s()->previewController()->newestRequest();
        AKPaintView *canvas = s()->paintView();
        QTest::mouseMove(canvas, from);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(canvas, from + (to - from) * i / 12);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        QVERIFY(f.waitForPreviewAfter(before));
    }

    void setSlider(SliderTable::Slider id, float value)
    {
        s()->settingsPanel()->slider(id)->setValue(value);
        s()->settingsPanel()->showValue(id);
    }

    // A photo of smooth colour waves and some detail, bright enough that a darkening shows.
    static QString wavePhoto(const QString &path, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const double u = double(x) / size.width(), v = double(y) / size.height();
                // Ripples a few fitted pixels long, which the blur smooths away.
                const double ripple = 25 * std::sin(x * 0.35) * std::cos(y * 0.3);
                line[x] = qRgb(int(145 + 80 * std::sin(u * 19 + v * 3) + ripple),
                               int(145 + 80 * std::sin(v * 23 - u * 5) - ripple),
                               int(145 + 80 * std::cos((u + v) * 13) + ripple));
            }
        }
        image.save(path, "PNG");
        return path;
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

    void exportWritesTheFileAndSaysWhere()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("source.jpg"), {640, 480}, "JPEG"));
        f.waitForIntakeRepaint();
        QFileDialog *panel = openSavePanel();
        QVERIFY(panel);
        const QString target = dir.filePath("result.png");
        // Record what the window shows at each stage of the rendering.
        QStringList stages;
        QList<bool> exportEnabled;
        QImage buttonWhileBusy;
        connect(s()->exportController(), &ExportController::stageChanged, this, [&] {
            stages << s()->exportProgressView()->text();
            exportEnabled << s()->btnExport->isEnabled();
            if (buttonWhileBusy.isNull())
                buttonWhileBusy = s()->btnExport->grab().toImage();
        });
        const QImage buttonIdle = s()->btnExport->grab().toImage();
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, target, "png");
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(QImage(target).size(), QSize(640, 480));
        QCOMPARE(stages, QStringList({f.app->getLocalizedStringForKey("EXPORT_STAGE_READING"),
                                      f.app->getLocalizedStringForKey("EXPORT_STAGE_BLURRING"),
                                      f.app->getLocalizedStringForKey("EXPORT_STAGE_BLENDING"),
                                      f.app->getLocalizedStringForKey("EXPORT_STAGE_WRITING")}));
        // The export and share buttons are off, and look it, while the rendering runs.
        QVERIFY(!exportEnabled.contains(true));
        QVERIFY(buttonWhileBusy != buttonIdle);
        QVERIFY(s()->btnExport->isEnabled() && s()->btnShareService->isEnabled());
        // Then the window says where the file went and shows its folder on request.
        ExportProgressView *status = s()->exportProgressView();
        QVERIFY(status->isVisible());
        QVERIFY(status->text().contains(QDir::toNativeSeparators(target)));
        QTRY_COMPARE(opened.urls.value(0), QUrl::fromLocalFile(target));
        QTest::mouseClick(status->showInFolderButton(), Qt::LeftButton);
        QTRY_COMPARE(opened.urls.value(1), QUrl::fromLocalFile(dir.path()));
        QVERIFY(!s()->isRunningAlgorithm());
        QCOMPARE(s()->lastExportedImage().size(), QSize(640, 480));
    }

    void theExportWritesThePhotoAsTakenInNotTheFileAsItIsNow()
    {
        const QString source = wavePhoto(dir.filePath("changing.png"), {640, 480});
        s()->photoDraggedWithPath(source);
        f.waitForIntakeRepaint();
        stroke(QPoint(60, 60), QPoint(300, 200));
        // The file changes on disk after the intake: the export works from the one reading
        // the screen holds, so it writes the photo the user edited.
        QImage other(320, 200, QImage::Format_RGB32);
        other.fill(Qt::white);
        QVERIFY(other.save(source, "PNG"));
        const QImage written = exportToPng(dir.filePath("as-taken.png"));
        QCOMPARE(written.size(), QSize(640, 480));
        QVERIFY(written.pixel(600, 450) != qRgb(255, 255, 255));
    }

    void exportClickedDuringAPreviewWaitsThenWrites()
    {
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("busy.png"), {1600, 1000}));
        f.waitForIntakeRepaint();
        stroke(QPoint(100, 100), QPoint(400, 200));
        f.waitForPreviewIdle();
        // A moved contrast slider starts its preview at once; the click on Export comes while
        // it computes.
        FlatSlider *contrast = s()->settingsPanel()->slider(SliderTable::Slider::Contrast);
        QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(contrast->width() * 3 / 4, 5));
        QVERIFY(s()->previewController()->isBusy());
        QTest::mouseClick(s()->btnExport, Qt::LeftButton);
        // Its answer has not been handled yet: the click waits for it.
        QCOMPARE(s()->exportController()->state(), ExportController::State::WaitingForPreview);
        QVERIFY(!f.window()->findChild<QFileDialog *>("savePanel"));
        QFileDialog *panel = visibleSavePanel();
        QVERIFY(panel);
        QVERIFY(!s()->previewController()->isBusy());
        const QString target = dir.filePath("during.png");
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, target, "png");
        QVERIFY(done.wait(30000));
        QVERIFY(done.first().first().toBool());
        QCOMPARE(QImage(target).size(), QSize(1600, 1000));
    }

    void shareClickedDuringAPreviewWaitsThenOffersTheImage()
    {
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("busyshare.png"), {800, 500}));
        f.waitForIntakeRepaint();
        stroke(QPoint(100, 100), QPoint(400, 200));
        f.waitForPreviewIdle();
        FlatSlider *contrast = s()->settingsPanel()->slider(SliderTable::Slider::Contrast);
        QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(contrast->width() / 4, 5));
        QVERIFY(s()->previewController()->isBusy());
        QTest::mouseClick(s()->btnShareService, Qt::LeftButton);
        QCOMPARE(s()->exportController()->state(), ExportController::State::WaitingForPreview);
        QMenu *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (picker = s()->btnExport->findChild<QMenu *>("sharingServicePicker")), 20000);
        QCOMPARE(s()->lastExportedImage().size(), QSize(800, 500));
        picker->close();
    }

    void cancelLeavesNothingWritten()
    {
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("cancel.png"), {900, 600}));
        f.waitForIntakeRepaint();
        stroke(QPoint(50, 50), QPoint(300, 200));
        f.waitForPreviewIdle();
        QFileDialog *panel = openSavePanel();
        QVERIFY(panel);
        const QString target = dir.filePath("cancelled.png");
        // Cancel is pressed as soon as the rendering shows its first stage.
        bool clicked = false;
        connect(s()->exportController(), &ExportController::stateChanged, this,
                [&](ExportController::State state) {
                    if (state != ExportController::State::Rendering || clicked)
                        return;
                    clicked = true;
                    HoverButton *cancel = s()->exportProgressView()->cancelButton();
                    QVERIFY(cancel->isVisible() && cancel->isEnabled());
                    QTest::mouseClick(cancel, Qt::LeftButton);
                });
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, target, "png");
        QVERIFY(done.wait(20000));
        QVERIFY(clicked);
        QCOMPARE(done.first().first().toBool(), false);
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QDir(dir.path()).entryList({"cancelled*"}, QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(s()->exportProgressView()->text(),
                 f.app->getLocalizedStringForKey("EXPORT_CANCELLED"));
        QVERIFY(s()->lastExportedImage().isNull());
        QVERIFY(opened.urls.isEmpty());
        QVERIFY(s()->btnExport->isEnabled());
    }

    void previewEqualsTheExportScaledToTheFittedSize_data()
    {
        // The disc, the motion streak that replaces it, and either from painted pixels only.
        QTest::addColumn<float>("motion");
        QTest::addColumn<bool>("haloFree");
        QTest::newRow("disc") << 0.0f << false;
        QTest::newRow("motion streak") << 40.0f << false;
        QTest::newRow("halo-free disc") << 0.0f << true;
        QTest::newRow("halo-free streak") << 40.0f << true;
    }
    void previewEqualsTheExportScaledToTheFittedSize()
    {
        QFETCH(float, motion);
        QFETCH(bool, haloFree);
        // Names of the row's own: an existing target would make the save panel ask first.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        s()->photoDraggedWithPath(wavePhoto(dir.filePath(name + ".png"), {2400, 1500}));
        f.waitForIntakeRepaint();
        setSlider(SliderTable::Slider::BrushDiameter, 150);
        s()->hadleSliderBrushDiameter(nullptr);
        stroke(QPoint(120, 150), QPoint(700, 350));
        setSlider(SliderTable::Slider::BlurAmount, 80);
        setSlider(SliderTable::Slider::Vignette, 0.3f);
        setSlider(SliderTable::Slider::MotionBlurAmount, motion);
        setSlider(SliderTable::Slider::MotionLinearAngle, 30);
        s()->settingsPanel()->setHaloFreeOn(haloFree);
        s()->setVignetteColor(QColor(200, 40, 20));
        const quint64 before = s()->previewController()->newestRequest();
        s()->vignetteColorChanged(s()->colorPickerVignette);
        QVERIFY(f.waitForPreviewAfter(before));
        f.waitForPreviewIdle();
        const QImage preview = s()->imgvwAfterBokesh->image().convertToFormat(QImage::Format_RGB32);
        const QImage mask = s()->maskImage();
        const QImage written = exportToPng(dir.filePath(name + "-out.png"));
        QCOMPARE(written.size(), QSize(2400, 1500));
        const QImage scaled = FileUtils::sharedUtils()
                                  .scaleImage(written, QSizeF(preview.size()))
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(scaled.size(), preview.size());
        // Over the whole picture, and over the painted part alone, where the effect is.
        struct Stats
        {
            std::vector<int> diffs;
            double sum = 0;
            double mean() const { return sum / double(diffs.size()); }
            int p99()
            {
                const auto at = diffs.begin() + long(diffs.size() * 99 / 100);
                std::nth_element(diffs.begin(), at, diffs.end());
                return *at;
            }
        } all, painted;
        int darkened = 0;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x) {
                const QRgb a = preview.pixel(x, y), b = scaled.pixel(x, y);
                const bool inStroke = qGreen(mask.pixel(x, y)) > 0;
                for (int d : {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) {
                    for (Stats *st : {&all, inStroke ? &painted : nullptr}) {
                        if (st) {
                            st->diffs.push_back(d);
                            st->sum += d;
                        }
                    }
                }
                darkened += inStroke && qGreen(a) < 60;
            }
        // The darkening toward the colour shows in the preview too.
        QVERIFY(darkened > 1000);
        QVERIFY(painted.diffs.size() > 3 * 20000);
        const double meanAll = all.mean(), meanPainted = painted.mean();
        const int p99All = all.p99(), p99Painted = painted.p99();
        qInfo("preview against export: mean %.3f, p99 %d; painted part: mean %.3f, p99 %d", meanAll,
              p99All, meanPainted, p99Painted);
        QVERIFY2(meanAll <= 1.0 && meanPainted <= 1.0, qPrintable(QString::number(meanPainted)));
        QVERIFY2(p99All <= 4 && p99Painted <= 4, qPrintable(QString::number(p99Painted)));
    }

    void exportedMaskIsTheSameAfterAWindowResize()
    {
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("resize.png"), {1800, 1200}));
        f.waitForIntakeRepaint();
        // A hard brush, a long stroke and an erased gap in it; the vignette at 1 turns the
        // painted region black, so the written file shows the mask.
        setSlider(SliderTable::Slider::BrushHardness, 100);
        setSlider(SliderTable::Slider::BrushDiameter, 60);
        s()->hadleSliderBrushHardness(nullptr);
        s()->hadleSliderBrushDiameter(nullptr);
        setSlider(SliderTable::Slider::Vignette, 1);
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        stroke(QPoint(w / 8, h / 2), QPoint(w * 7 / 8, h / 2));
        f.waitForPreviewIdle();
        s()->segmentPaintEraseTapped(s()->btnEraser);
        setSlider(SliderTable::Slider::BrushDiameter, 20);
        s()->hadleSliderBrushDiameter(nullptr);
        stroke(QPoint(w / 2, h / 2 - 60), QPoint(w / 2, h / 2 + 60));
        f.waitForPreviewIdle();
        const QImage before = exportToPng(dir.filePath("before.png"));
        QVERIFY(!before.isNull());
        // Smaller window: the photo is fitted smaller, the strokes are drawn again.
        const quint64 request = s()->previewController()->newestRequest();
        f.window()->resize(1220, 700);
        QTRY_VERIFY(canvas->width() < w);
        QVERIFY(f.waitForPreviewAfter(request));
        f.waitForPreviewIdle();
        s()->setLastExportedImage(QImage());
        const QImage after = exportToPng(dir.filePath("after.png"));
        QVERIFY(!after.isNull());
        const double fullPerPoint = double(before.width()) / canvas->width();
        const int rim = int(std::ceil(3 * fullPerPoint)) + 2;
        const Mask a = maskOf(before), b = maskOf(after);
        QVERIFY(a.count > 10000);
        // Away from the rim (in full-size pixels) both are the same.
        QVERIFY2(a.eroded(rim).within(b) && b.within(a.dilated(rim)),
                 qPrintable(QString("painted %1 before, %2 after").arg(a.count).arg(b.count)));
        QVERIFY2(std::abs(a.count - b.count) < a.count / 50,
                 qPrintable(QString("painted %1 before, %2 after").arg(a.count).arg(b.count)));
    }

    void anExportThatDoesNotFitSaysWhy()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("roomy.jpg"), {640, 480}, "JPEG"));
        f.waitForIntakeRepaint();
        QFileDialog *panel = openSavePanel();
        QVERIFY(panel);
        // Memory runs short between the intake and the export.
        ImageLimits::setAvailableMemoryForTesting(qint64(1) << 20);
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, dir.filePath("roomy-result.png"), "png");
        QVERIFY(done.wait(20000));
        ImageLimits::setAvailableMemoryForTesting(std::nullopt);
        QCOMPARE(done.first().first().toBool(), false);
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = f.window()->findChild<QMessageBox *>()) && alert->isVisible());
        QVERIFY2(alert->informativeText().contains(QLatin1String("states 640 x 480 pixels")) &&
                     alert->informativeText().contains(QLatin1String("1 MB are free")),
                 qPrintable(alert->informativeText()));
        QVERIFY(!QFile::exists(dir.filePath("roomy-result.png")));
        alert->accept();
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
