#include "paint/AKPaintStep.h"
#include "paint/BrushStampProfile.h"
#include "paint/StrokeRaster.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

const QColor kGreen = QColor::fromRgbF(0, 1, 0, 1);

// A stroke recorded on a canvas 400 points wide, as the canvas records mouse segments.
std::shared_ptr<AKPaintStep> segment(QPointF start, QPointF end, float size, float hardness,
                                     bool eraser = false)
{
    auto step =
        AKPaintStep::initWithColor(kGreen, start, end, size, hardness, eraser, 1.0f, size * 0.1f);
    step->setCanvasWidth(400);
    return step;
}

int greenAt(const QImage &mask, int x, int y)
{
    return qGreen(mask.pixel(x, y));
}

// Mean absolute difference of the green components of two masks of the same size.
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(greenAt(a, x, y) - greenAt(b, x, y));
    return sum / (double(a.width()) * a.height());
}

} // namespace

class TestStrokeRaster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stampIsTheBrushProfile_data()
    {
        QTest::addColumn<float>("hardness");
        QTest::newRow("soft") << 0.0f;
        QTest::newRow("half") << 0.5f;
        QTest::newRow("hard") << 1.0f;
    }

    void stampIsTheBrushProfile()
    {
        // One stamp of 40 points on a 400-point canvas drawn on a picture 4000 pixels wide:
        // 400 pixels across, the profile at every pixel's distance from the centre.
        QFETCH(float, hardness);
        AKPaintStepList steps{segment(QPointF(0.5, 0.5), QPointF(0.5, 0.5), 40, hardness)};
        const QImage mask = StrokeRaster::render(steps, QSize(4000, 2000));
        QCOMPARE(mask.size(), QSize(4000, 2000));
        for (int x = 1700; x < 2300; x += 7) {
            const double r = std::abs(x + 0.5 - 2000.0) / 200.0;
            const double expected = 255.0 * BrushStampProfile::coverage(float(r), hardness);
            // The sharp rim is sampled over its pixel: one level off inside, a pixel's blend on it.
            const bool onRim = hardness == 1.0f && std::abs(r - 1.0) < 1.0 / 200;
            if (!onRim)
                QVERIFY2(std::abs(greenAt(mask, x, 1000) - expected) <= 1.0,
                         qPrintable(QStringLiteral("x %1: %2, not %3")
                                        .arg(x)
                                        .arg(greenAt(mask, x, 1000))
                                        .arg(expected)));
        }
        QCOMPARE(mask.pixel(0, 0), qRgb(0, 0, 0));
    }

    void hardEdgeIsSharpAtEverySize_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("canvas size") << 400;
        QTest::newRow("24 MP photo") << 6000;
    }

    void hardEdgeIsSharpAtEverySize()
    {
        // However large the picture, a hard brush's edge goes from full to nothing within two
        // pixels: it is drawn at the picture's size, never enlarged from the canvas.
        QFETCH(int, width);
        AKPaintStepList steps{segment(QPointF(0.2, 0.5), QPointF(0.8, 0.5), 30, 1.0f)};
        const QImage mask = StrokeRaster::render(steps, QSize(width, width / 2));
        const int x = width / 2;
        int soft = 0;
        for (int y = 0; y < mask.height(); ++y) {
            const int g = greenAt(mask, x, y);
            soft += g > 0 && g < 255;
        }
        QVERIFY2(soft <= 4, qPrintable(QString::number(soft)));
        QCOMPARE(greenAt(mask, x, width / 4), 255);
    }

    void samePictureAtAnySize()
    {
        // A stroke drawn at three times the size and shrunk back is the stroke drawn at the
        // smaller size: strokes keep their place and size relative to the picture.
        AKPaintStepList steps{segment(QPointF(0.1, 0.2), QPointF(0.7, 0.6), 25, 0.4f),
                              segment(QPointF(0.7, 0.6), QPointF(0.9, 0.3), 25, 0.4f),
                              segment(QPointF(0.3, 0.2), QPointF(0.5, 0.7), 12, 0.8f, true)};
        const QImage small = StrokeRaster::render(steps, QSize(400, 300));
        const QImage large = StrokeRaster::render(steps, QSize(1200, 900));
        const QImage shrunk =
            large.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(meanDifference(small, shrunk) < 1.0);
    }

    void operationsOnTheWholeMask()
    {
        const QSize size(200, 100);
        auto paint = segment(QPointF(0.5, 0.5), QPointF(0.5, 0.5), 40, 1.0f);
        auto erase = segment(QPointF(0.5, 0.5), QPointF(0.5, 0.5), 40, 1.0f, true);
        // The eraser takes away what it covers.
        QCOMPARE(greenAt(StrokeRaster::render({paint, erase}, size), 100, 50), 0);
        // A clear hides everything before it; an inversion swaps painted and unpainted.
        QCOMPARE(greenAt(StrokeRaster::render({paint, AKPaintStep::clearStep()}, size), 100, 50),
                 0);
        const QImage inverted =
            StrokeRaster::render({paint, AKPaintStep::invertStep(kGreen)}, size);
        QCOMPARE(greenAt(inverted, 100, 50), 0);
        QCOMPARE(greenAt(inverted, 5, 5), 255);
        // A picture replaces the mask, scaled to it; strokes after it paint over it.
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(qRgb(0, 128, 0));
        const QImage replaced =
            StrokeRaster::render({paint, AKPaintStep::pictureStep(picture, kGreen)}, size);
        QCOMPARE(greenAt(replaced, 100, 50), 128);
        QCOMPARE(greenAt(replaced, 3, 97), 128);
        QCOMPARE(
            greenAt(StrokeRaster::render({AKPaintStep::pictureStep(picture, kGreen), paint}, size),
                    100, 50),
            255);
    }

    void rowsAreTheWholeMasksRows_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<float>("hardness");
        QTest::addColumn<bool>("picture"); // a loaded mask under the strokes
        QTest::newRow("drawn at full size") << QSize(530, 410) << 0.9f << false;
        QTest::newRow("soft, drawn smaller and enlarged") << QSize(2400, 410) << 0.1f << false;
        QTest::newRow("over a picture") << QSize(530, 410) << 0.1f << true;
    }

    // renderRows and Rows (bands drawn on several threads at once) give render()'s bytes.
    void rowsAreTheWholeMasksRows()
    {
        QFETCH(QSize, size);
        QFETCH(float, hardness);
        QFETCH(bool, picture);
        AKPaintStepList steps{segment(QPointF(0.05, 0.1), QPointF(0.95, 0.9), 50, 0.3f),
                              segment(QPointF(0.5, 0.0), QPointF(0.5, 1.0), 20, hardness, true)};
        if (picture) {
            QImage loaded(53, 41, QImage::Format_RGB32);
            for (int y = 0; y < loaded.height(); ++y)
                for (int x = 0; x < loaded.width(); ++x)
                    loaded.setPixel(x, y, qRgb(0, (x * 5 + y * 3) % 256, 0));
            steps.prepend(AKPaintStep::pictureStep(loaded, kGreen));
        }
        const QImage whole = StrokeRaster::render(steps, size, 3);
        QCOMPARE(StrokeRaster::render(steps, size, 1), whole);

        const StrokeRaster::Rows drawn(steps, size);
        QImage plane(size, QImage::Format_Grayscale8);
        constexpr int kBand = 32;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int y0 = t * kBand; y0 < size.height(); y0 += 4 * kBand) {
                    const int y1 = std::min(size.height(), y0 + kBand);
                    std::vector<uchar *> rows;
                    for (int y = y0; y < y1; ++y)
                        rows.push_back(plane.scanLine(y));
                    drawn.draw(y0, y1, rows.data());
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (plane.constScanLine(y)[x] != greenAt(whole, x, y))
                    QFAIL(qPrintable(QStringLiteral("drawn row %1, column %2").arg(y).arg(x)));
        for (const auto &[y0, y1] :
             std::vector<std::pair<int, int>>{{0, 410}, {37, 38}, {100, 290}}) {
            std::vector<uchar> bytes(size_t(y1 - y0) * size.width());
            std::vector<uchar *> rows;
            for (int y = y0; y < y1; ++y)
                rows.push_back(bytes.data() + size_t(y - y0) * size.width());
            StrokeRaster::renderRows(steps, size, y0, y1, rows.data());
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < size.width(); ++x)
                    if (rows[size_t(y - y0)][x] != greenAt(whole, x, y))
                        QFAIL(qPrintable(QStringLiteral("row %1, column %2").arg(y).arg(x)));
        }
    }

    void keptPictureDrawsWhatWasAdded()
    {
        // Step by step as strokes come, after an undo and after a clear: always the mask
        // render() draws of the whole list.
        const QSize size(400, 300);
        StrokeRaster::Picture picture(size);
        AKPaintStepList steps;
        const auto same = [&] {
            picture.draw(steps);
            return picture.mask() == StrokeRaster::render(steps, size);
        };
        for (int i = 0; i < 12; ++i) {
            steps.append(segment(QPointF(0.1 + i * 0.05, 0.3),
                                 QPointF(0.15 + i * 0.05, 0.4 + i * 0.02), 30, 0.5f, i % 5 == 4));
            QVERIFY(same());
        }
        steps.removeLast();
        steps.removeLast();
        QVERIFY(same());
        steps.append(AKPaintStepList{AKPaintStep::clearStep()});
        QVERIFY(same());
        steps.append(segment(QPointF(0.5, 0.5), QPointF(0.6, 0.5), 20, 1.0f));
        QVERIFY(same());
        // A mask handed out before keeps its pixels while a stroke across the picture is added.
        const AKPaintStepList before = steps;
        const QImage held = picture.mask();
        steps.append(segment(QPointF(0.05, 0.02), QPointF(0.9, 0.97), 60, 1.0f));
        QVERIFY(same());
        QCOMPARE(held, StrokeRaster::render(before, size));
        // Another list of the same length is drawn anew, not on top.
        AKPaintStepList other = steps;
        other.last() = segment(QPointF(0.2, 0.8), QPointF(0.3, 0.8), 20, 1.0f);
        steps = other;
        QVERIFY(same());
    }

    void stepsFromAnywhereDrawWhatReachesThePicture()
    {
        // Steps read from a file may hold any numbers: those far away or not numbers draw
        // nothing, a huge stamp covers the picture.
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        AKPaintStepList steps{segment(QPointF(nan, 0.5), QPointF(0.5, 0.5), 20, 1.0f),
                              segment(QPointF(1e12, -1e12), QPointF(inf, 0.5), 20, 1.0f),
                              segment(QPointF(0.5, 0.5), QPointF(0.5, 0.5), 1e30f, 1.0f)};
        const QImage mask = StrokeRaster::render(steps, QSize(50, 40));
        QCOMPARE(greenAt(mask, 0, 0), 255);
        QCOMPARE(greenAt(mask, 49, 39), 255);
    }

    void nothingPaintedIsBlack()
    {
        const QImage mask = StrokeRaster::render({}, QSize(30, 20));
        QCOMPARE(mask.format(), QImage::Format_RGB32);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                QCOMPARE(mask.pixel(x, y), qRgb(0, 0, 0));
        QVERIFY(StrokeRaster::render({}, QSize()).isNull());
    }
};

QTEST_GUILESS_MAIN(TestStrokeRaster)
#include "tst_strokeraster.moc"
