#include "screen/MaskOutline.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <numbers>

// The half-coverage line of a mask, as the outline draws it.
class TestMaskOutline : public QObject
{
    Q_OBJECT

    static QImage mask(QSize size, const std::function<int(int x, int y)> &green)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(0, green(x, y), 0));
        return image;
    }
    static double length(const QList<QLineF> &lines)
    {
        double sum = 0;
        for (const QLineF &line : lines)
            sum += line.length();
        return sum;
    }

private Q_SLOTS:
    void aHardDiscGivesItsCircle()
    {
        const QPointF centre(40.5, 35.5);
        const double radius = 20;
        const QImage disc = mask({90, 80}, [&](int x, int y) {
            return QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() <= radius ? 255 : 0;
        });
        const QList<QLineF> lines = MaskOutline::contour(disc);
        for (const QLineF &line : lines)
            for (const QPointF &p : {line.p1(), line.p2()})
                QVERIFY2(std::abs(QLineF(centre, p).length() - radius) <= 0.75,
                         qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        // Closed all round: about as long as the circle (its steps add a few percent).
        QVERIFY2(std::abs(length(lines) - 2 * std::numbers::pi * radius) <
                     0.1 * 2 * std::numbers::pi * radius,
                 qPrintable(QString::number(length(lines))));
        // Every segment's ends are shared with its neighbours: no gaps.
        for (const QLineF &line : lines) {
            int joined = 0;
            for (const QLineF &other : lines)
                joined += other != line && (QLineF(other.p1(), line.p2()).length() < 1e-9 ||
                                            QLineF(other.p2(), line.p2()).length() < 1e-9);
            QCOMPARE(joined, 1);
        }
    }

    void aSoftEdgeIsCutAtHalfCoverage()
    {
        // Coverage rises by 10 per pixel from the left: half (127.5) between 12 and 13.
        const QImage ramp = mask({30, 12}, [](int x, int) { return std::min(255, x * 10); });
        const QList<QLineF> lines = MaskOutline::contour(ramp);
        QCOMPARE(lines.size(), 11); // one per row of cells
        for (const QLineF &line : lines) {
            // Pixel 12's centre is at 12.5; 127.5 lies three quarters of the way to 130.
            QCOMPARE(line.p1().x(), 12.5 + 0.75);
            QCOMPARE(line.p2().x(), 12.5 + 0.75);
        }
        QCOMPARE(length(lines), 11.0);
    }

    void noLineAlongThePhotosBorder_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("segments");
        const QSize size(20, 16);
        QTest::newRow("nothing painted") << mask(size, [](int, int) { return 0; }) << 0;
        QTest::newRow("everything painted") << mask(size, [](int, int) { return 255; }) << 0;
        QTest::newRow("just below half") << mask(size, [](int, int) { return 127; }) << 0;
        // The left half reaches three borders: only the middle line is drawn.
        QTest::newRow("left half") << mask(size, [](int x, int) { return x < 10 ? 255 : 0; }) << 15;
        QTest::newRow("one pixel") << QImage(1, 1, QImage::Format_RGB32) << 0;
        QTest::newRow("none") << QImage() << 0;
    }
    void noLineAlongThePhotosBorder()
    {
        QFETCH(QImage, image);
        QFETCH(int, segments);
        const QList<QLineF> lines = MaskOutline::contour(image);
        QCOMPARE(lines.size(), segments);
        for (const QLineF &line : lines) {
            QCOMPARE(line.p1().x(), 10.0);
            QCOMPARE(line.p2().x(), 10.0);
        }
    }

    void touchingCornersFollowTheCellsCentre()
    {
        // Two painted pixels meeting at a corner: joined when the cell's average is over half.
        auto diagonal = [](int high, int low) {
            return mask({2, 2}, [=](int x, int y) { return x == y ? high : low; });
        };
        const QList<QLineF> joined = MaskOutline::contour(diagonal(255, 60));
        const QList<QLineF> apart = MaskOutline::contour(diagonal(255, 0));
        QCOMPARE(joined.size(), 2);
        QCOMPARE(apart.size(), 2);
        // Joined: the lines cut off the unpainted corners (top right, bottom left).
        const QPointF centre(1, 1);
        for (const QLineF &line : joined) {
            const QPointF mid = line.center();
            QVERIFY((mid.x() > centre.x()) != (mid.y() > centre.y()));
        }
        for (const QLineF &line : apart) {
            const QPointF mid = line.center();
            QVERIFY((mid.x() > centre.x()) == (mid.y() > centre.y()));
        }
    }
};

QTEST_MAIN(TestMaskOutline)
#include "tst_maskoutline.moc"
