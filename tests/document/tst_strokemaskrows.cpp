#include "document/StrokeMaskRows.h"
#include "paint/StrokeRaster.h"

#include <QTest>
#include <vector>

// The export's mask drawn from the strokes as they were when it was asked for.
class TestStrokeMaskRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The canvas may change its steps (or drop them) while the export still draws: the rows stay
    // those of the steps handed over, as the mask drawn whole then.
    void drawsTheStepsAsHandedOver()
    {
        const QSize size(300, 200);
        auto step = AKPaintStep::initWithColor(QColor::fromRgbF(0, 1, 0, 1), QPointF(0.1, 0.2),
                                               QPointF(0.8, 0.7), 30, 0.5f, false, 1.0f, 3.0f);
        step->setCanvasWidth(400);
        AKPaintStepList steps{step};
        const QImage before = StrokeRaster::render(steps, size);
        StrokeMaskRows mask(steps, size);
        step->setEnd(QPointF(0.2, 0.2));
        step->setEraser(true);
        steps.clear();

        QCOMPARE(mask.size(), size);
        const QImage image = mask.image();
        QCOMPARE(image, before);
        const QImage plane = mask.plane();
        QCOMPARE(plane.format(), QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QCOMPARE(int(plane.constScanLine(y)[x]), qGreen(before.pixel(x, y)));
    }
};

QTEST_MAIN(TestStrokeMaskRows)
#include "tst_strokemaskrows.moc"
