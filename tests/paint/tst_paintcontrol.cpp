/*
 * Checks how the control turns its settings into calls on the canvas and which stamp picture it
 * picks for a hardness. A recording canvas logs the setters in order and passes them on, so both
 * the sequence and the resulting state can be compared. Stamp size depends on line width and
 * hardness together, and spacing is a tenth of that size. Stamp pictures are compared with the PNG
 * files under the folder named by BRUSHVEIL_RESOURCES, which must be set before the run.
 */
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// A canvas that writes down what the control tells it.
class RecordingView : public AKPaintView
{
public:
    // Entries are added before the base class runs, so the log holds the order in which the calls
    // arrived.
    QStringList calls;

    void setEraser(bool eraser) override
    {
        calls << QStringLiteral("setEraser:%1").arg(eraser);
        AKPaintView::setEraser(eraser);
    }
    void setBrushColor(const QColor &color) override
    {
        calls << QStringLiteral("setBrushColor:%1").arg(color.name(QColor::HexArgb));
        AKPaintView::setBrushColor(color);
    }
    void setPointAlpha(float alpha) override
    {
        calls << QStringLiteral("setPointAlpha:%1").arg(alpha);
        AKPaintView::setPointAlpha(alpha);
    }
    void setHardness(float hardness) override
    {
        calls << QStringLiteral("setHardness:%1").arg(hardness);
        AKPaintView::setHardness(hardness);
    }
    void setPointSize(float size) override
    {
        calls << QStringLiteral("setPointSize:%1").arg(size);
        AKPaintView::setPointSize(size);
    }
    void setBrushPixelStep(float step) override
    {
        // arg() writes six significant digits by default, so 6.6f, slightly below 6.6 once widened
        // to double, is still logged as 6.6.
        calls << QStringLiteral("setBrushPixelStep:%1").arg(step);
        AKPaintView::setBrushPixelStep(step);
    }
    // Logs only whether an image came; which stamp it was is checked through brush().
    void setBrush(const QImage &brush) override
    {
        calls << QStringLiteral("setBrush:%1").arg(brush.isNull() ? "none" : "stamp");
        AKPaintView::setBrush(brush);
    }
};

// Reads the folder from the environment on each call and gives a null image when the file cannot
// be loaded.
QImage stampFile(int number)
{
    return QImage(QDir(qEnvironmentVariable("BRUSHVEIL_RESOURCES"))
                      .filePath(QStringLiteral("Brushes/Brush_hardness_%1.png").arg(number)));
}

// A null first image counts as different, so two failed loads cannot pass as a match. Converting
// both to one format keeps a mere difference in storage from mattering.
bool sameImage(const QImage &a, const QImage &b)
{
    return !a.isNull() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestPaintControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Constructing the control with a canvas sends the defaults at once. Alpha, hardness and line
    // width each end by sending the stamp, which explains the three setBrush entries.
    void defaultsReachTheCanvasInOrder()
    {
        RecordingView view;
        AKPaintControl control(&view);
        const QStringList expected = {
            "setEraser:0",     "setBrushColor:#00000000", "setPointAlpha:0.5",
            "setBrush:stamp",  "setHardness:0.5",         "setBrush:stamp",
            "setPointSize:66", "setBrushPixelStep:6.6",   "setBrush:stamp"};
        QCOMPARE(view.calls, expected);
        QCOMPARE(view.pointSize(), 66.0f);
        QCOMPARE(view.brushPixelStep(), 6.6f);
        QCOMPARE(view.brushColor().alpha(), 0);
        QVERIFY(sameImage(view.brush(), stampFile(50)));
        // The control reports the chosen width of 50, while the canvas received the stamp size of
        // 66 worked out from it.
        QCOMPARE(control.lineWidth(), 50.0f);
        QCOMPARE(control.alpha(), 0.5f);
        QCOMPARE(control.hardness(), 0.5f);
        QCOMPARE(control.eraser(), false);
    }

    // Connecting a canvas sends nothing by itself; awakeFromNib() does. It starts over from the
    // defaults: the size is 66, as for hardness 0.5, and not the 51 that the earlier hardness of 1
    // would give.
    void loadingFromALayoutRunsTheDefaultsAgain()
    {
        AKPaintControl control; // created first, the canvas connected afterwards
        RecordingView view;
        control.setHardness(1.0f);
        control.setPaintView(&view);
        QVERIFY(view.calls.isEmpty());
        control.awakeFromNib();
        QCOMPARE(view.calls.size(), 9);
        QCOMPARE(view.pointSize(), 66.0f);
    }

    void settersForwardInOrder()
    {
        RecordingView view;
        AKPaintControl control(&view);
        // Drops the nine default calls so that only the setters below are compared.
        view.calls.clear();
        control.setEraser(true);
        control.setColor(QColor(Qt::green));
        control.setAlpha(0.25f);
        control.setHardness(1.0f);
        // Comes after the hardness, because the size is worked out here from the hardness then in
        // force: width 10 at hardness 1 gives 10.2 and a spacing of 1.02.
        control.setLineWidth(10.0f);
        const QStringList expected = {
            "setEraser:1",       "setBrushColor:#ff00ff00", "setPointAlpha:0.25",
            "setBrush:stamp",    "setHardness:1",           "setBrush:stamp",
            "setPointSize:10.2", "setBrushPixelStep:1.02",  "setBrush:stamp"};
        QCOMPARE(view.calls, expected);
        QVERIFY(sameImage(view.brush(), stampFile(100)));
        QCOMPARE(control.color(), QColor(Qt::green));
    }

    // The control keeps its settings with no canvas attached, and must notice when an attached
    // canvas is deleted elsewhere.
    void controlWithoutCanvasSendsNothing()
    {
        AKPaintControl control;
        control.setLineWidth(20.0f);
        control.setEraser(true);
        QCOMPARE(control.lineWidth(), 20.0f);
        QVERIFY(!control.paintView());

        auto *view = new RecordingView;
        control.setPaintView(view);
        delete view; // the canvas belongs to its widget parent, not to the control
        QVERIFY(!control.paintView());
        // Called after the canvas is gone: the value must be stored without reaching for the
        // deleted view.
        control.setHardness(0.2f);
        QCOMPARE(control.hardness(), 0.2f);
    }

    // The expected sizes fit diameter x (1.62 - 0.6 x hardness): 50 x 1.32 = 66, 50 x 1.62 = 81
    // and 50 x 1.02 = 51. A softer stamp is made larger for the same line width.
    void stampSizeAndSpacing_data()
    {
        QTest::addColumn<float>("diameter");
        QTest::addColumn<float>("hardness");
        QTest::addColumn<float>("size");
        QTest::addColumn<float>("spacing");
        QTest::newRow("50 at 0.5") << 50.0f << 0.5f << 66.0f << 6.6f;
        QTest::newRow("50 at 0") << 50.0f << 0.0f << 81.0f << 8.1f;
        QTest::newRow("50 at 1") << 50.0f << 1.0f << 51.0f << 5.1f;
        QTest::newRow("10 at 0.5") << 10.0f << 0.5f << 13.2f << 1.32f;
        QTest::newRow("0") << 0.0f << 0.5f << 0.0f << 0.0f;
    }

    void stampSizeAndSpacing()
    {
        QFETCH(float, diameter);
        QFETCH(float, hardness);
        QFETCH(float, size);
        QFETCH(float, spacing);
        RecordingView view;
        AKPaintControl control(&view);
        // Hardness must be set before the width, since setting the hardness does not recompute the
        // size.
        control.setHardness(hardness);
        control.setLineWidth(diameter);
        QCOMPARE(view.pointSize(), size);
        // Single precision throughout: the spacing is the float nearest a tenth of the float
        // size, which is the printed value up to float rounding.
        QCOMPARE(view.brushPixelStep(), float(double(view.pointSize()) * 0.1));
        // The tolerance is relative for spacings above 1 and absolute below, so the zero row does
        // not ask for a tolerance of zero.
        QVERIFY(std::fabs(view.brushPixelStep() - spacing) <= 2e-7f * std::max(1.0f, spacing));
    }

    // A change of hardness takes effect on the size only with the next setLineWidth(). Passing the
    // same 50 again must still recompute, from 66 to 81, so an unchanged width may not be ignored.
    void hardnessAloneKeepsSizeAndSpacing()
    {
        RecordingView view;
        AKPaintControl control(&view);
        control.setHardness(0.0f);
        QCOMPARE(view.pointSize(), 66.0f);
        QCOMPARE(view.brushPixelStep(), 6.6f);
        control.setLineWidth(50.0f);
        QCOMPARE(view.pointSize(), 81.0f);
        QCOMPARE(view.brushPixelStep(), 8.1f);
    }

    // The number is the hardness times 100, rounded to the nearest whole: 55.5 becomes 56, 0.4
    // becomes 0 and 0.5 becomes 1. It is not limited to 100, so 1.5 gives 150.
    void fileNumberRounding_data()
    {
        QTest::addColumn<float>("hardness");
        QTest::addColumn<int>("number");
        QTest::newRow("0.5") << 0.5f << 50;
        QTest::newRow("0.555 rounds up") << 0.555f << 56;
        QTest::newRow("0.004 rounds down") << 0.004f << 0;
        QTest::newRow("0.005 half away from zero") << 0.005f << 1;
        QTest::newRow("1") << 1.0f << 100;
        QTest::newRow("above 1") << 1.5f << 150;
    }

    void fileNumberRounding()
    {
        QFETCH(float, hardness);
        QFETCH(int, number);
        QCOMPARE(AKPaintControl::brushFileNumber(hardness), std::optional<int>(number));
    }

    // Most hundredths have no exact float: 0.29f lies just under 0.29, so cutting off the fraction
    // instead of rounding could pick file 28.
    void everyPercentLoadsItsOwnFile()
    {
        for (int k = 0; k <= 100; ++k) {
            const float hardness = float(k) / 100.0f;
            QCOMPARE(AKPaintControl::brushFileNumber(hardness), std::optional<int>(k));
            QVERIFY2(sameImage(AKPaintControl::brushImageWithHardness(hardness, false, 0.5f),
                               stampFile(k)),
                     qPrintable(QString::number(k)));
        }
        QVERIFY(
            sameImage(AKPaintControl::brushImageWithHardness(0.555f, false, 0.5f), stampFile(56)));
        QVERIFY(
            sameImage(AKPaintControl::brushImageWithHardness(0.004f, false, 0.5f), stampFile(0)));
    }

    // Eraser and alpha are parameters of the lookup, but only the hardness selects the picture.
    void eraserAndAlphaDoNotChangeTheStamp()
    {
        const QImage stamp = AKPaintControl::brushImageWithHardness(0.3f, false, 0.5f);
        QVERIFY(sameImage(AKPaintControl::brushImageWithHardness(0.3f, true, 0.5f), stamp));
        QVERIFY(sameImage(AKPaintControl::brushImageWithHardness(0.3f, false, 1.0f), stamp));
        QVERIFY(sameImage(AKPaintControl::brushImageWithHardness(0.3f, true, 0.0f), stamp));
    }

    // Hardness values with no matching file. Converting a NaN, or 1e30 times 100, to int is
    // undefined in C++, so these two cannot go through a plain cast.
    void missingFileFallsBackToHardness100_data()
    {
        QTest::addColumn<float>("hardness");
        QTest::newRow("above 1") << 1.5f;
        QTest::newRow("negative") << -0.5f;
        QTest::newRow("not a number") << std::nanf("");
        QTest::newRow("huge") << 1e30f;
    }

    void missingFileFallsBackToHardness100()
    {
        QFETCH(float, hardness);
        QVERIFY(sameImage(AKPaintControl::brushImageWithHardness(hardness, false, 0.5f),
                          stampFile(100)));
    }

    // With the folder empty the fallback stamp is missing as well, so the result is null. This
    // also shows that the folder is looked up at the time of the call and no earlier stamp is
    // reused.
    void noStampFilesGiveNoImage()
    {
        const QByteArray saved = qgetenv("BRUSHVEIL_RESOURCES");
        QTemporaryDir empty;
        qputenv("BRUSHVEIL_RESOURCES", empty.path().toLocal8Bit());
        const QImage image = AKPaintControl::brushImageWithHardness(0.5f, false, 0.5f);
        // Restored before the check, because a failing QVERIFY returns at once and would leave
        // later tests looking in the empty folder.
        qputenv("BRUSHVEIL_RESOURCES", saved);
        QVERIFY(image.isNull());
    }

    // Checks the stamp files themselves: square, at least 255 pixels wide, opaque in the centre
    // and empty in the corner.
    void stampFilesFollowTheProfile()
    {
        for (int n = 0; n <= 100; ++n) {
            const QImage stamp = stampFile(n).convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(!stamp.isNull(), qPrintable(QString::number(n)));
            QCOMPARE(stamp.width(), stamp.height());
            QVERIFY(stamp.width() >= 255);
            const int c = stamp.width() / 2;
            QCOMPARE(qAlpha(stamp.pixel(c, c)), 255);
            QCOMPARE(qAlpha(stamp.pixel(0, 0)), 0);
            // White disc: coverage only in alpha, falling towards the rim.
            int previous = 255;
            // Walks from the centre to the right edge. Starting from 255, the largest alpha, each
            // pixel may be at most as opaque as the one before.
            for (int x = c; x < stamp.width(); ++x) {
                const QRgb p = stamp.pixel(x, c);
                // A fully transparent pixel shows no colour, so only covered pixels have to be
                // white.
                if (qAlpha(p) > 0)
                    QCOMPARE(QColor(p).rgb() & 0xffffff, 0xffffffu);
                QVERIFY(qAlpha(p) <= previous);
                previous = qAlpha(p);
            }
        }
        // Hardness 1 has a crisp edge, hardness 0 a fall-off over the whole radius.
        auto rampWidth = [](const QImage &stamp) {
            const int c = stamp.width() / 2;
            int ramp = 0;
            for (int x = c; x < stamp.width(); ++x) {
                const int a = qAlpha(stamp.pixel(x, c));
                ramp += (a > 5 && a < 250) ? 1 : 0;
            }
            return ramp;
        };
        QVERIFY(rampWidth(stampFile(100).convertToFormat(QImage::Format_ARGB32)) <= 2);
        // At the least allowed width of 255 the radius is about 127 pixels, so at least 100 of
        // them must lie on the slope.
        QVERIFY(rampWidth(stampFile(0).convertToFormat(QImage::Format_ARGB32)) >= 100);
    }
};

QTEST_MAIN(TestPaintControl)
#include "tst_paintcontrol.moc"
