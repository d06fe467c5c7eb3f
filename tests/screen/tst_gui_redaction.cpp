// The redaction style in the editor, on real events: the pop-up at the top of the effect group
// changes the preview inside the painted region only, the preview and the export agree, the
// fill is one colour where covered, two exports of one pixelated photo differ in their noise,
// and the blur's note leads to the fill or goes for good.
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "imagefiles/FileUtils.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewController.h"
#include "screen/RedactionStylePicker.h"
#include "screen/SettingsPanel.h"
#include "support/ExportSteps.h"

#include <QScrollArea>
#include <algorithm>
#include <cmath>

using namespace ExportSteps;
using RedactionStyle::Style;

// Before the application object, which makes GLib read the XDG folders.
static const bool desktopReady = setUpDesktop();

// Each test starts from what init() prepares: a freshly launched editor holding a 2400 by 1500
// wave photo with one stroke painted on it, so a mask exists before the test body runs. The tests
// switch styles through choose(), then compare pixels from the preview, read by afterView(), or
// from a PNG written by exportToPng(). Both return RGB32 images, so their pixel values compare
// directly. Previews arrive asynchronously, so the newest request number is noted before a change
// and waited past afterwards. cleanup() shuts the editor down and clears the settings, which keeps
// one test's choices out of the next.
class TestRedaction : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // Shared by all tests of the run, so the exports are given names that differ from each other
    // and from the photo's.
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    SettingsPanel *panel() const { return s()->settingsPanel(); }
    RedactionStylePicker *picker() const { return panel()->stylePicker(); }

    QImage afterView() const
    {
        return part<ImageView>(s(), "imgvwAfterBokesh")
            ->image()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The style picked in the pop-up with the keyboard, as a user steps through it; then the
    // preview it asks for.
    bool choose(Style style)
    {
        QComboBox *popUp = picker()->popUp();
        part<QScrollArea>(s(), "scrollvwSettings")->ensureWidgetVisible(popUp);
        popUp->setFocus();
        // The style must be an entry of the pop-up: findData() gives -1 for any other, an index
        // the key steps below cannot reach.
        const int target = popUp->findData(int(style));
        // Read before the first key press, since the steps themselves may ask for previews and the
        // wait below must see a request newer than this one.
        const quint64 before = s()->previewController()->newestRequest();
        while (popUp->currentIndex() != target)
            QTest::keyClick(popUp, popUp->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        if (picker()->style() != style || !f.waitForPreviewAfter(before))
            return false;
        // Stepping over several rows can ask for several previews, and the wait above may end at
        // one for a row in between. Waiting for idle leaves the picked style's preview on screen.
        f.waitForPreviewIdle();
        return true;
    }

    QImage exportToPng(const QString &name)
    {
        // A failed export gives a null image, which then fails the callers' size checks.
        const QString target = dir.filePath(name);
        return exportThroughPanel(f, target, "png")
                   ? QImage(target).convertToFormat(QImage::Format_RGB32)
                   : QImage();
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(desktopReady);
        QGuiApplication::setDesktopFileName(QStringLiteral("org.brushveil.BrushVeil"));
    }
    void init()
    {
        desktop().clearRecords();
        f.launch();
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("waves.png"), {2400, 1500}));
        f.waitForIntakeRepaint();
        // The handler is called by hand after the value is set from code, so that the stroke below
        // is drawn with the new diameter.
        panel()->slider(SliderTable::Slider::BrushDiameter)->setValue(150);
        s()->settingsController()->brushDiameterChanged();
        QVERIFY(ExportSteps::stroke(f, QPoint(120, 150), QPoint(700, 350)));
        f.waitForPreviewIdle();
    }
    void cleanup()
    {
        f.shutDown();
        QSettings().clear();
    }

    void eachStyleChangesThePaintedRegionOnly_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("fill") << int(Style::Fill);
        QTest::newRow("pixelate") << int(Style::Pixelate);
    }
    void eachStyleChangesThePaintedRegionOnly()
    {
        QFETCH(int, style);
        // The baseline is the blurred preview, not the plain photo, so a change means that the new
        // style differs from the blur.
        const QImage blurred = afterView();
        QVERIFY(choose(Style(style)));
        const QImage styled = afterView();
        const QImage mask = s()->maskImage();
        int paintedChanged = 0, unpaintedChanged = 0, covered = 0, black = 0;
        for (int y = 0; y < styled.height(); ++y)
            for (int x = 0; x < styled.width(); ++x) {
                // The mask's green channel serves as coverage: 0 is unpainted, and values in
                // between are partly covered.
                const int g = qGreen(mask.pixel(x, y));
                const bool changed = styled.pixel(x, y) != blurred.pixel(x, y);
                if (changed)
                    ++(g > 0 ? paintedChanged : unpaintedChanged);
                // From half coverage on, a pixel counts as covered. Fainter ones are left out of
                // this count, though their changes still add to paintedChanged.
                if (g >= 128) {
                    ++covered;
                    black += styled.pixel(x, y) == qRgb(0, 0, 0);
                }
            }
        QCOMPARE(unpaintedChanged, 0);
        QVERIFY(covered > 20000);
        // A tenth is allowed for, as a styled pixel can happen to equal the blurred one. With
        // 30000 covered pixels, more than 27000 must have changed.
        QVERIFY2(paintedChanged > covered * 9 / 10, qPrintable(QString::number(paintedChanged)));
        // The fill is the colour well's, black at start, in every covered pixel.
        if (Style(style) == Style::Fill)
            QCOMPARE(black, covered);
        else
            QVERIFY(black < covered / 2);
        QVERIFY(!picker()->note()->isVisible());
    }

    void previewAndExportAgree_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("blur") << int(Style::Blur);
        QTest::newRow("fill") << int(Style::Fill);
    }
    void previewAndExportAgree()
    {
        QFETCH(int, style);
        // The editor starts with the blur, so choose() would press no key and there would be no
        // new preview to wait for.
        if (Style(style) != Style::Blur)
            QVERIFY(choose(Style(style)));
        const QImage preview = afterView();
        const QImage written = exportToPng(QStringLiteral("agree-%1.png").arg(style));
        QCOMPARE(written.size(), QSize(2400, 1500));
        // The export has the photo's full size, so it is scaled to the preview's size before
        // pixels are paired by position.
        const QImage scaled = FileUtils::sharedUtils()
                                  .scaleImage(written, QSizeF(preview.size()))
                                  .convertToFormat(QImage::Format_RGB32);
        std::vector<int> diffs;
        double sum = 0;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x) {
                const QRgb a = preview.pixel(x, y), b = scaled.pixel(x, y);
                for (int d : {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) {
                    diffs.push_back(d);
                    sum += d;
                }
            }
        const double mean = sum / double(diffs.size());
        // The position of the 99th percentile: of 300 differences it is index 297. nth_element()
        // then puts the right value there without sorting the rest, and the iterator stays valid
        // because the vector does not grow.
        const auto at = diffs.begin() + long(diffs.size() * 99 / 100);
        std::nth_element(diffs.begin(), at, diffs.end());
        qInfo("preview against export: mean %.3f, p99 %d", mean, *at);
        // The mean catches a slight shift over the whole picture, the percentile a larger error in
        // more than about one channel value in a hundred.
        QVERIFY(mean <= 1.0);
        QVERIFY(*at <= 4);
    }

    void twoExportsOfAPixelatedPhotoDifferInTheirNoise()
    {
        QVERIFY(choose(Style::Pixelate));
        const QImage a = exportToPng(QStringLiteral("noise-a.png"));
        const QImage b = exportToPng(QStringLiteral("noise-b.png"));
        QCOMPARE(a.size(), QSize(2400, 1500));
        QCOMPARE(b.size(), a.size());
        // The mask the export drew, at the photo's size.
        const QImage mask = s()->comforts()->photoMask();
        QCOMPARE(mask.size(), a.size());
        int covered = 0, differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                // Only the two ends are judged: pixels with no coverage must be identical in both
                // files, fully covered ones are counted, and the partly covered edge is skipped.
                const int g = qGreen(mask.pixel(x, y));
                if (g == 0)
                    QCOMPARE(a.pixel(x, y), b.pixel(x, y));
                else if (g == 255) {
                    ++covered;
                    differing += a.pixel(x, y) != b.pixel(x, y);
                }
            }
        QVERIFY(covered > 100000);
        // Two noise values can coincide, so a tenth of the covered pixels may be equal.
        QVERIFY2(differing > covered * 9 / 10, qPrintable(QString::number(differing)));
    }

    void blurNoteLeadsToFillOrGoesForGood()
    {
        // Shown with the blur, as the editor starts.
        QVERIFY(picker()->note()->isVisible());
        QVERIFY(!picker()->note()->text().isEmpty());
        const quint64 before = s()->previewController()->newestRequest();
        QTest::mouseClick(picker()->useFillButton(), Qt::LeftButton);
        QCOMPARE(picker()->style(), Style::Fill);
        QVERIFY(f.waitForPreviewAfter(before));
        QVERIFY(!picker()->note()->isVisible());
        QVERIFY(choose(Style::Blur));
        QVERIFY(picker()->note()->isVisible());
        QTest::mouseClick(picker()->noteOffButton(), Qt::LeftButton);
        QVERIFY(!picker()->note()->isVisible());
        // Leaving the blur and coming back is what brought the note up again earlier, so the same
        // round trip now shows that it stays off.
        QVERIFY(choose(Style::Pixelate));
        QVERIFY(choose(Style::Blur));
        QVERIFY(!picker()->note()->isVisible());
        // For good: the next run does not show it either.
        f.shutDown();
        // Raised for this one launch only, so that the second run starts with what the first one
        // remembered.
        f.keepRemembered = true;
        f.launch();
        f.keepRemembered = false;
        QCOMPARE(picker()->style(), Style::Blur);
        // No photo is opened in this run, so the picker's own answer is checked instead of the
        // label's visibility.
        QVERIFY(!picker()->showsNote());
    }
};

QTEST_MAIN(TestRedaction)
#include "tst_gui_redaction.moc"
