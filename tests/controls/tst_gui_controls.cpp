#include "controls/FlatSlider.h"
#include "controls/IMGButton.h"

#include <QSignalSpy>
#include <QTest>

class TestControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void imageButtonShowsHoverAndPressedImages()
    {
        QWidget window;
        window.resize(120, 60);
        auto *button = new IMGButton(&window);
        button->setGeometry(20, 20, 24, 24);
        button->setImgOffState_En("close-normal");
        button->setImgOnState_En("close-press");
        button->setImgMouseHover("close-hover");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, QPoint(100, 50));
        QTRY_COMPARE(button->currentImageName(), QString("close-normal"));
        QTest::mouseMove(button, QPoint(12, 12));
        QTRY_COMPARE(button->currentImageName(), QString("close-hover"));
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
        QCOMPARE(button->currentImageName(), QString("close-press"));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 12));
        QCOMPARE(clicked.count(), 1);
        QTest::mouseMove(&window, QPoint(100, 50));
        QTRY_COMPARE(button->currentImageName(), QString("close-normal"));
    }

    void sliderKeepsExactValuesWithinItsRange()
    {
        FlatSlider slider;
        slider.setRange(1, 150);
        slider.setValue(12.6f);
        QCOMPARE(slider.value(), 12.6f);
        slider.setValue(400);
        QCOMPARE(slider.value(), 150.0f);
        slider.setValue(-3);
        QCOMPARE(slider.value(), 1.0f);
        slider.setRange(10, 20);
        QCOMPARE(slider.value(), 10.0f);
    }

    void sliderFollowsTheMouse()
    {
        FlatSlider slider;
        slider.setRange(0, 100);
        slider.resize(214, 22);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QSignalSpy moved(&slider, &FlatSlider::sliderMoved);
        QSignalSpy released(&slider, &FlatSlider::sliderReleased);
        // The track runs from half a knob in from each end.
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(107, 11));
        QVERIFY(std::abs(slider.value() - 50.0f) < 1.0f);
        QTest::mouseMove(&slider, QPoint(300, 11));
        QCOMPARE(slider.value(), 100.0f);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(300, 11));
        QVERIFY(moved.count() >= 2);
        QCOMPARE(released.count(), 1);
        // A program change does not count as the user moving it.
        const int before = moved.count();
        slider.setValue(30);
        QCOMPARE(moved.count(), before);
    }
};

QTEST_MAIN(TestControls)
#include "tst_gui_controls.moc"
