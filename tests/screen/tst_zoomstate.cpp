#include "screen/ZoomState.h"

#include <QTest>

// The zoom's arithmetic beyond what the window tests reach: photos smaller than the area,
// pictures narrower than it, high-density screens.
class TestZoomState : public QObject
{
    Q_OBJECT

    // A photo fitted into the area as the screen fits it (whole points).
    static ZoomState fitted(QSize photo, QSizeF area, double dpr = 1.0)
    {
        const double r = std::min(area.width() / photo.width(), area.height() / photo.height());
        const QSizeF size(int(photo.width() * r), int(photo.height() * r));
        ZoomState state;
        state.setPicture(photo, area,
                         QRectF(qRound((area.width() - size.width()) / 2),
                                qRound((area.height() - size.height()) / 2), size.width(),
                                size.height()),
                         dpr);
        return state;
    }

private Q_SLOTS:
    void limitsFollowTheFittedScale_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<double>("smallest");
        QTest::addColumn<double>("largest");
        QTest::addColumn<QList<double>>("outFromFit");
        // A large photo: zooming out stops at the fitted view.
        QTest::newRow("large") << QSize(4000, 2000) << 0.25 << 4.0 << QList<double>{0.25};
        // A small photo is fitted enlarged; out goes to 100 % and stays.
        QTest::newRow("small") << QSize(200, 100) << 1.0 << 5.0 << QList<double>{4.0, 3.0};
    }
    void limitsFollowTheFittedScale()
    {
        QFETCH(QSize, photo);
        QFETCH(double, smallest);
        QFETCH(double, largest);
        QFETCH(QList<double>, outFromFit);
        ZoomState state = fitted(photo, QSizeF(1000, 600));
        QCOMPARE(state.minScale(), smallest);
        QCOMPARE(state.maxScale(), largest);
        QList<double> out;
        for (int i = 0; i < outFromFit.size(); ++i) {
            state.zoomToCentre(state.nextLevel(-1));
            out << state.scale();
        }
        QCOMPARE(out, outFromFit);
        for (int i = 0; i < 20; ++i)
            state.zoomToCentre(state.nextLevel(-1));
        QCOMPARE(state.scale(), smallest);
        for (int i = 0; i < 20; ++i)
            state.zoomToCentre(state.nextLevel(1));
        QCOMPARE(state.scale(), largest);
        // The wheel on its way back stops at the fitted view.
        while (state.scale() > state.fitScale() && !state.isFit())
            state.zoomToCentre(state.wheelTarget(-1));
        QVERIFY(state.isFit());
    }

    void aNarrowPictureStaysCentredAcross()
    {
        // Tall photo at 100 %: narrower than the area, taller than it.
        ZoomState state = fitted(QSize(500, 3000), QSizeF(1000, 600));
        state.zoomTo(1.0, QPointF(100, 100));
        QCOMPARE(state.pictureFrame().left(), 250.0);
        state.panBy(QPointF(300, -200));
        QCOMPARE(state.pictureFrame().left(), 250.0);
        QCOMPARE(state.visiblePart(), QRect(250, 0, 500, 600));
        state.panBy(QPointF(0, 5000));
        QCOMPARE(state.pictureFrame().top(), 0.0);
    }

    void highDensityScreenShowsOnePixelPerDevicePixel()
    {
        ZoomState state = fitted(QSize(4000, 3000), QSizeF(1000, 750), 2.0);
        state.zoomToCentre(1.0);
        QCOMPARE(state.pictureFrame().size(), QSizeF(2000, 1500));
        QCOMPARE(state.photoPointAt(state.areaPointAt(QPointF(1234, 987))), QPointF(1234, 987));
    }

    void aNewAreaKeepsTheCentreAndANewPhotoFits()
    {
        ZoomState state = fitted(QSize(4000, 3000), QSizeF(1000, 750));
        state.zoomTo(2.0, QPointF(300, 200));
        const QPointF centre = state.photoPointAt(state.centre());
        state.setPicture(QSize(4000, 3000), QSizeF(800, 700), QRectF(0, 50, 800, 600), 1.0);
        QCOMPARE(state.scale(), 2.0);
        QVERIFY(QLineF(state.photoPointAt(state.centre()), centre).length() <= 0.5);
        state.setPicture(QSize(3000, 4000), QSizeF(800, 700), QRectF(137, 0, 525, 700), 1.0);
        QVERIFY(state.isFit());
        QCOMPARE(state.pictureFrame(), QRectF(137, 0, 525, 700));
    }
};

QTEST_MAIN(TestZoomState)
#include "tst_zoomstate.moc"
