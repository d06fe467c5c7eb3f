#include "engage/DemoFrames.h"

#include <QGuiApplication>
#include <QTest>

// The tips animation: the editor's blur where the brush painted, the photo untouched elsewhere,
// and nothing else drawn into the results.
class TestDemoFrames : public QObject
{
    Q_OBJECT

    static int channelDistanceOutside(QRgb value, QRgb a, QRgb b)
    {
        int worst = 0;
        for (int shift : {16, 8, 0}) {
            auto channel = [shift](QRgb rgb) { return int((rgb >> shift) & 0xff); };
            const int v = channel(value), lo = std::min(channel(a), channel(b)),
                      hi = std::max(channel(a), channel(b));
            worst = std::max({worst, lo - v, v - hi});
        }
        return worst;
    }

private Q_SLOTS:
    void resultFrames_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("one pixel per point") << 1.0;
        QTest::newRow("two pixels per point") << 2.0;
    }
    void resultFrames()
    {
        QFETCH(qreal, ratio);
        const DemoFrames frames({360, 240}, ratio);
        QList<int> results;
        for (int i = 0; i < frames.frameCount(); ++i)
            if (frames.info(i).kind == DemoFrames::Kind::Result)
                results << i;
        // One result after each of the two strokes, the last one closing the loop.
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.last(), frames.frameCount() - 1);
        QCOMPARE(frames.info(0).kind, DemoFrames::Kind::Picture);

        for (int index : results) {
            const QImage frame = frames.frame(index).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(frame.size(), QSize(360, 240) * ratio);
            QCOMPARE(frame.devicePixelRatio(), ratio);
            const QImage mask = frames.maskAfter(frames.info(index).stamps);
            // Nothing changes the unpainted version at these settings: the photo shows as it is.
            QCOMPARE(frames.sharp().convertToFormat(QImage::Format_RGB32), frames.picture());
            const QImage &picture = frames.picture();
            const QImage blurred = frames.blurred().convertToFormat(QImage::Format_RGB32);
            int untouched = 0, fullyBlurred = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb f = frame.pixel(x, y), s = picture.pixel(x, y),
                               b = blurred.pixel(x, y);
                    const int m = qGreen(mask.pixel(x, y));
                    if (m == 0) {
                        QCOMPARE(f, s);
                        ++untouched;
                    } else if (m >= 254) {
                        // Stamps laid at half strength build up to 254 of 255.
                        QVERIFY(channelDistanceOutside(f, b, b) <= 2);
                        ++fullyBlurred;
                    }
                    // A mix of the two and nothing else: no lines or seams of its own.
                    QVERIFY2(channelDistanceOutside(f, s, b) <= 1,
                             qPrintable(QString("at %1, %2").arg(x).arg(y)));
                }
            QVERIFY(untouched > frame.width() * frame.height() / 2);
            QVERIFY(fullyBlurred > 0);
        }
    }

    void paintedPlateIsReallyBlurred()
    {
        const DemoFrames frames;
        const QImage last = frames.frame(frames.frameCount() - 1);
        // The plate's bars: strong contrast in the picture, little left in the result.
        auto spread = [](const QImage &image) {
            int lo = 255, hi = 0;
            for (int x = 118; x < 172; ++x) {
                const int v = qGray(image.pixel(x, 200));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            return hi - lo;
        };
        QVERIFY(spread(frames.picture()) > 200);
        QVERIFY2(spread(last) < 80, qPrintable(QString::number(spread(last))));
    }

    void paintingFramesFollowTheBrush()
    {
        const DemoFrames frames;
        int stamps = 0, painting = 0;
        for (int i = 0; i < frames.frameCount(); ++i) {
            const DemoFrames::FrameInfo &info = frames.info(i);
            QVERIFY(info.stamps >= stamps);
            stamps = info.stamps;
            if (info.kind != DemoFrames::Kind::Painting)
                continue;
            ++painting;
            QCOMPARE(info.brush, frames.stampCentres().at(info.stamps - 1));
            // The painted mask shows green under the brush.
            const QImage frame = frames.frame(i);
            const QPoint at = info.brush.toPoint();
            const QRgb shown = frame.pixel(at), picture = frames.picture().pixel(at);
            QVERIFY(qGreen(shown) - qRed(shown) > qGreen(picture) - qRed(picture) + 60);
        }
        QCOMPARE(stamps, int(frames.stampCentres().size()));
        QVERIFY(painting >= 10);
    }
};

QTEST_MAIN(TestDemoFrames)
#include "tst_demoframes.moc"
