/*
 * Drives the real widgets in windows on a live display and checks them by the pixels they draw,
 * the geometry they take and the signals they send. A test builds its widget inside the shared
 * window, shows it with the mouse parked out of the way, then grabs an image and compares single
 * pixels with expected colours. The slider cell is painted straight into an image instead, so its
 * track and knob can be measured over a transparent ground. Set up widgets before showing the
 * window, and use retrying checks wherever a result arrives through the event loop.
 */
#include "DesktopProcess.h"
#include "controls/CustomSliderCell.h"
#include "controls/DarkScrollBars.h"
#include "controls/FlatSlider.h"
#include "controls/HighlightButton.h"
#include "controls/ImageView.h"
#include "controls/VAVRoundWindow.h"
#include "controls/VisualEffectView.h"
#include "controls/WindowSystem.h"
#include "support/TestArtwork.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The single flat colour makes one sampled pixel enough to tell which icon was drawn.
QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// QImage::pixel() hands back premultiplied data as stored, so a channel of 100 at alpha 128 would
// read as about 50. Converting first lets a translucent pixel be compared with the colour it was
// painted in.
QImage unpremultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A colour laid over black, as a child widget's grab shows it on a black window.
QColor overBlack(const QColor &c)
{
    // Each channel is scaled by alpha and rounded, and the result is opaque. For (75, 78, 190) at
    // alpha 204, which is 0.8, the sums are 60.5, 62.9 and 152.5, giving (60, 62, 152).
    return QColor(int(c.red() * c.alphaF() + 0.5), int(c.green() * c.alphaF() + 0.5),
                  int(c.blue() * c.alphaF() + 0.5));
}

void fillWith(QWidget *widget, const QColor &color)
{
    // A child widget does not paint its palette's window colour by itself, so without this flag
    // the palette set below would leave no visible trace.
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
}

// The colour tolerance is twice the usual 3. The alpha limit keeps out half-covered edge pixels
// and anything translucent, so a match means solid green.
bool isGreen(QRgb c)
{
    return sameColour(c, CustomSliderCell::sliderGreen(), 6) && qAlpha(c) > 240;
}

} // namespace

// Fixture for the tests below. The window owns the widgets created with it as parent, so tests
// allocate them with plain new and never delete them; cleanup() runs after each data row and
// destroys the lot.
class TestControls : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;

    // Replaces any earlier window and returns a pointer the fixture still owns. The black ground
    // is what overBlack() assumes when a test predicts a translucent colour.
    QWidget *makeWindow(QSize size = {300, 200})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        fillWith(window.get(), Qt::black);
        return window.get();
    }
    // Call it after the widgets are set up. It waits until the window is really on screen, since
    // mouse events and grabs depend on that.
    void showWindow()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Parks the pointer five pixels in from the far corner, (295, 195) in the default window,
        // so that a widget near the top left does not start out hovered.
        QTest::mouseMove(window.get(), QPoint(window->width() - 5, window->height() - 5));
    }

private Q_SLOTS:
    void cleanup() { window.reset(); }

    // --- highlight button ---

    void highlightButtonLooksFollowTheMouse_data()
    {
        // The tag picks the hover look: 107 recolours the layer, 101 swaps the image, and another
        // value such as 3 changes only the cursor. The disabled row expects the same hover look as
        // the enabled one.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("coloured") << 107 << "Apply" << true;
        QTest::newRow("coloured, no title") << 107 << "" << true;
        QTest::newRow("coloured, disabled") << 107 << "Apply" << false;
        QTest::newRow("image") << 101 << "Rate" << true;
        QTest::newRow("image, no title") << 101 << "" << true;
        QTest::newRow("other tag") << 3 << "Reset" << true;
    }
    void highlightButtonLooksFollowTheMouse()
    {
        QFETCH(int, tag);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        auto *b = new HighlightButton(makeWindow());
        b->setGeometry(20, 20, 120, 30);
        b->setText(title);
        b->setIcon(solidIcon(Qt::red));
        b->setAlternateImage(solidIcon(Qt::blue));
        b->setTag(tag);
        // The qualified call reaches the widget's own flag and leaves the flag that
        // HighlightButton keeps for itself alone.
        b->QWidget::setEnabled(enabled);
        showWindow();
        // Baseline for the row with the other tag, whose layer must be the same colour under the
        // mouse.
        const QColor layerBefore = b->layerBackgroundColor();

        QTest::mouseMove(b, QPoint(60, 15));
        // The enter event arrives through the event loop, so the cursor is polled. Once it has
        // changed, the rest of the hover look can be read without waiting.
        QTRY_COMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(b->text(), title);
        const QImage over = unpremultiplied(b->grab().toImage());
        if (tag == 107) {
            QCOMPARE(b->layerBackgroundColor(), HighlightButton::colouredHighlighted());
            // Sampled near the left edge, clear of the centred title. The layer has alpha 0.8, so
            // over black (60, 62, 152) is expected.
            COMPARE_COLOUR(over.pixel(4, 15), overBlack(QColor(75, 78, 190, 204)));
            QVERIFY(b->icon().isNull());
        } else if (tag == 101) {
            COMPARE_COLOUR(over.pixel(60, 15 - 6), QColor(Qt::blue));
        } else {
            QCOMPARE(b->layerBackgroundColor(), layerBefore);
            // QIcon has no equality operator; equal cache keys show that the button still carries
            // its normal image and not the alternate one.
            QCOMPARE(b->icon().cacheKey(), b->imgNormalState().cacheKey());
        }

        // The button covers x 20 to 139 and y 20 to 49 of the window, so this point is well
        // outside and the look must go back.
        QTest::mouseMove(window.get(), QPoint(250, 150));
        QTRY_COMPARE(b->cursor().shape(), Qt::ArrowCursor);
        const QImage away = unpremultiplied(b->grab().toImage());
        if (tag == 107) {
            QCOMPARE(b->layerBackgroundColor(), HighlightButton::colouredDefault());
            // The resting colour is also at alpha 0.8 and comes to (44, 54, 136) over black, far
            // enough from the hover colour for the tolerance of 3 to separate them.
            COMPARE_COLOUR(away.pixel(4, 15), overBlack(QColor(55, 68, 170, 204)));
        } else if (tag == 101) {
            COMPARE_COLOUR(away.pixel(60, 15 - 6), QColor(Qt::red));
        }
        QVERIFY(b->expansionToolTips());
    }

    void highlightButtonTitleIsWhiteAndCentred()
    {
        auto *b = new HighlightButton(makeWindow());
        b->setGeometry(20, 20, 120, 30);
        b->setTag(107);
        b->setText("IIIIIIII");
        showWindow();
        const QImage image = unpremultiplied(b->grab().toImage());
        // The bounds start crossed, at 120 and -1. If no white pixel is found they stay so, and
        // the check after the loop fails with its message instead of measuring nonsense.
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Red and green decide, because the coloured layer is itself strong in blue but low in
            // these two.
            if (qRed(image.pixel(x, 15)) > 200 && qGreen(image.pixel(x, 15)) > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        QVERIFY2(right > left, "no white title");
        // The button is 120 wide, so the title's middle should be at 60; two pixels are allowed
        // for glyph side bearings and integer halving.
        QVERIFY(std::abs((left + right) / 2 - 60) <= 2);
    }

    // Two flags are in play: the widget's, reached through QWidget::, and the button's own. They
    // can differ, and the steps below show which setter moves which.
    void highlightButtonHasItsOwnEnabledFlag()
    {
        auto *b = new HighlightButton(makeWindow());
        b->QWidget::setEnabled(false); // as laid out
        showWindow();
        QVERIFY(b->isEnabled());
        QVERIFY(!b->QWidget::isEnabled());
        b->setEnabled(false);
        QVERIFY(!b->isEnabled() && !b->QWidget::isEnabled());
        // setIsEnabled() moves the button's own flag alone, so the widget stays disabled.
        // setEnabled() moves both together, as the steps before and after this one show.
        b->setIsEnabled(true);
        QVERIFY(b->isEnabled() && !b->QWidget::isEnabled());
        b->setEnabled(true);
        QVERIFY(b->isEnabled() && b->QWidget::isEnabled());
    }

    // --- slider cell ---

    void sliderBarFillsUpToTheValue_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("filledEnd"); // first x past the green part; 2 means none
        // Control 300 wide, bar from x = 2: green up to 2 + fraction * (300 - 8).
        QTest::newRow("at the minimum") << 0.0 << 100.0 << 0.0 << 2;
        QTest::newRow("half") << 0.0 << 100.0 << 50.0 << 148;
        QTest::newRow("at the maximum") << 0.0 << 100.0 << 100.0 << 294;
        // Traced: (-50 + 100) / 200 is 0.25, and 2 + 0.25 * 292 is 75. The half row gives 2 + 146
        // = 148 in the same way.
        QTest::newRow("negative range, a quarter") << -100.0 << 100.0 << -50.0 << 75;
        // With equal ends the span is zero and there is no fraction to divide out; the bar must
        // stay empty, as at the minimum.
        QTest::newRow("empty range") << 5.0 << 5.0 << 5.0 << 2;
    }
    void sliderBarFillsUpToTheValue()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, value);
        QFETCH(int, filledEnd);
        CustomSliderCell cell;
        cell.setValues(minimum, maximum, value);
        // The filled length is worked out from the control's width, 300 here, and not from the
        // 296-wide bar rectangle passed for drawing, so it has to be set before the bar is drawn.
        cell.setControlWidth(300);
        QImage image(300, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is converted and read.
            QPainter p(&image);
            // The height given is replaced by the cell's 5 points.
            cell.drawBarInside(p, QRectF(2, 8, 296, 12), false);
        }
        image = unpremultiplied(image);
        // Row 10 is the middle of the bar. The loop stops two pixels short of the end to stay off
        // the antialiased edge, and for an end of 2 it does not run at all.
        for (int x = 4; x < filledEnd - 2; ++x)
            QVERIFY2(isGreen(image.pixel(x, 10)), qPrintable(QString::number(x)));
        // Past the green part the grey track at half opacity, up to the bar's end.
        for (int x = std::max(filledEnd + 1, 4); x < 296; ++x) {
            // Colour and opacity are tested apart: the pixels are unpremultiplied, so the grey
            // reads at full strength while alpha shows the half, 128 of 255. For the full bar only
            // x = 295 is left to check.
            const QRgb c = image.pixel(x, 10);
            QVERIFY2(sameColour(c, CustomSliderCell::trackGrey()) && std::abs(qAlpha(c) - 128) <= 2,
                     qPrintable(QString::number(x) + describe(c)));
        }
        // Five points high from the bar's top.
        QCOMPARE(qAlpha(image.pixel(150, 7)), 0);
        // The bar starts at y 8 and is 5 high, so rows 8 to 12 are painted. Had the given height
        // of 12 been used, row 14 would be covered too.
        QVERIFY(qAlpha(image.pixel(150, 8)) > 0);
        QVERIFY(qAlpha(image.pixel(150, 12)) > 0);
        QCOMPARE(qAlpha(image.pixel(150, 14)), 0);
    }

    void sliderKnobIsASmallGreenCircleWhateverItsRectangle_data()
    {
        // Both rectangles share the top left corner (50, 0) and must give the same circle. The
        // knob therefore hangs from that corner and is not centred in the rectangle, which for the
        // large one would put it at (100, 50).
        QTest::addColumn<QRectF>("knob");
        QTest::newRow("knob-sized") << QRectF(50, 0, 20, 22);
        QTest::newRow("large rectangle") << QRectF(50, 0, 100, 100);
    }
    void sliderKnobIsASmallGreenCircleWhateverItsRectangle()
    {
        QFETCH(QRectF, knob);
        CustomSliderCell cell;
        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            cell.drawKnob(p, knob);
        }
        image = unpremultiplied(image);
        // Centre (60, 11): the 11-point circle plus half of the 2-point stroke.
        QVERIFY(isGreen(image.pixel(60, 11)));
        // The outer radius is 5.5 + 1 = 6.5, so the circle spans x 53.5 to 66.5 and y 4.5 to 17.5.
        // Columns 54 and 65 and row 5 lie wholly inside; columns 52 and 68 and row 19 lie wholly
        // outside.
        QVERIFY(isGreen(image.pixel(54, 11)));
        QVERIFY(isGreen(image.pixel(65, 11)));
        QVERIFY(isGreen(image.pixel(60, 5)));
        QCOMPARE(qAlpha(image.pixel(68, 11)), 0);
        QCOMPARE(qAlpha(image.pixel(52, 11)), 0);
        QCOMPARE(qAlpha(image.pixel(60, 19)), 0);
    }

    void sliderDrawsThroughItsCellAtTheValue()
    {
        auto *slider = new FlatSlider(makeWindow());
        slider->setRange(0, 100);
        slider->setValue(50);
        slider->setGeometry(10, 10, 214, 22);
        showWindow();
        const QImage image = unpremultiplied(slider->grab().toImage());
        // The knob's centre: 10 + half of (214 - 20); the track past it is grey.
        QVERIFY(isGreen(image.pixel(107, 11)));
        QVERIFY(isGreen(image.pixel(40, 11)));
        COMPARE_COLOUR(image.pixel(150, 11), overBlack(CustomSliderCell::trackGrey()));
    }

    void sliderKeepsExactValuesWithinItsRange()
    {
        FlatSlider slider;
        slider.setRange(1, 150);
        slider.setValue(12.6f);
        // The value is kept as a fraction and not rounded to a whole step.
        QCOMPARE(slider.value(), 12.6f);
        slider.setValue(400);
        QCOMPARE(slider.value(), 150.0f);
        slider.setValue(-3);
        QCOMPARE(slider.value(), 1.0f);
        // Changing the range fits the present value into it as well: the 1 left from the step
        // above is below the new minimum and becomes 10.
        slider.setRange(10, 20);
        QCOMPARE(slider.value(), 10.0f);
    }

    void sliderFollowsTheMouse()
    {
        // This slider has no parent and is a window of its own, living on the stack, so the
        // fixture's window is not involved.
        FlatSlider slider;
        slider.setRange(0, 100);
        slider.resize(214, 22);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QSignalSpy moved(&slider, &FlatSlider::sliderMoved);
        QSignalSpy released(&slider, &FlatSlider::sliderReleased);
        // The knob's centre travels from 10 points in at each end.
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(107, 11));
        // A press jumps to the position under the mouse: (107 - 10) / (214 - 20) = 97 / 194, or
        // 0.5, giving 50.
        QVERIFY(std::abs(slider.value() - 50.0f) < 1.0f);
        // x = 300 is beyond the 214-wide slider. The drag goes on outside it and the value stops
        // at the maximum.
        QTest::mouseMove(&slider, QPoint(300, 11));
        QCOMPARE(slider.value(), 100.0f);
        QTest::mouseMove(&slider, QPoint(10, 11));
        QCOMPARE(slider.value(), 0.0f);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(10, 11));
        // The press and the two moves each have to report at least once; more reports are allowed.
        // The release is counted exactly.
        QVERIFY(moved.count() >= 3);
        QCOMPARE(released.count(), 1);
        // A program change does not count as the user moving it.
        const int before = moved.count();
        slider.setValue(30);
        QCOMPARE(moved.count(), before);
    }

    // --- image view and scroll bars ---

    void transparencyPatternShowsUnderTransparentParts_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<bool>("pattern");
        QTest::newRow("transparent photo") << true << true;
        QTest::newRow("opaque photo") << false << true;
        QTest::newRow("pattern off") << true << false;
    }
    void transparencyPatternShowsUnderTransparentParts()
    {
        QFETCH(bool, transparent);
        QFETCH(bool, pattern);
        // The opaque photo uses a format without an alpha channel, so the view has nothing to show
        // the pattern through.
        QImage photo(40, 40, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        photo.fill(transparent ? QColor(0, 0, 0, 0) : QColor(200, 40, 40));
        // One opaque square in the corner.
        for (int y = 30; y < 40; ++y)
            for (int x = 30; x < 40; ++x)
                photo.setPixelColor(x, y, QColor(200, 40, 40));
        auto *view = new ImageView(makeWindow({80, 80}));
        view->setGeometry(0, 0, 40, 40);
        view->setShowsTransparencyPattern(pattern);
        view->setImage(photo);
        showWindow();
        const QImage image = view->grab().toImage();
        // The opaque square has to look the same in all three rows: the pattern lies beneath the
        // image and never over it.
        COMPARE_COLOUR(image.pixel(35, 35), QColor(200, 40, 40));
        if (transparent && pattern) {
            // Squares of 8 points from the image's corner.
            COMPARE_COLOUR(image.pixel(2, 2), ImageView::patternDark());
            // A square is dark when its column and row numbers add up to an even number: (10, 2)
            // is column 1, row 0 and so light, while (10, 10) is column 1, row 1 and dark again.
            COMPARE_COLOUR(image.pixel(10, 2), ImageView::patternLight());
            COMPARE_COLOUR(image.pixel(10, 10), ImageView::patternDark());
            COMPARE_COLOUR(image.pixel(2, 10), ImageView::patternLight());
        } else if (transparent) {
            COMPARE_COLOUR(image.pixel(2, 2), QColor(Qt::black));
        } else {
            COMPARE_COLOUR(image.pixel(2, 2), QColor(200, 40, 40));
        }
    }

    void darkScrollBarsSuitADarkPanel()
    {
        auto *area = new QScrollArea(makeWindow({200, 200}));
        area->setGeometry(0, 0, 200, 200);
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
        auto *content = new QWidget;
        // At 1000 high in a 200-high area the content forces a vertical bar, while 180 wide leaves
        // 20 for it, so no horizontal bar is needed.
        content->setFixedSize(180, 1000);
        area->setWidget(content);
        DarkScrollBars::apply(area);
        showWindow();
        QScrollBar *bar = area->verticalScrollBar();
        // The area decides on its bars during layout, after being shown, so visibility is polled
        // before the grab.
        QTRY_VERIFY(bar->isVisible());
        const QImage image = bar->grab().toImage();
        // Starting from the opposite extremes lets the first pixel set both values; the whole bar
        // is scanned because the handle's place is not assumed.
        int brightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
            }
        }
        // A soft handle on the panel's own dark, nothing light.
        QVERIFY2(brightest < 110, qPrintable(QString::number(brightest)));
        // The handle must be at least 21 grey levels above its groove, or it could not be made out
        // on the dark panel.
        QVERIFY(brightest > darkest + 20);
        QVERIFY(bar->width() <= 12);
    }

    // --- rounded window and effect layer ---

    void roundWindowIsBorderlessWhateverIsAsked()
    {
        // Asks for a title bar and window buttons on purpose, to see that the constructor drops
        // the title and adds the frameless flag.
        VAVRoundWindow round(QRect(100, 100, 240, 160),
                             Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
        QVERIFY(round.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(round.windowFlags() & Qt::WindowTitleHint));
        QVERIFY(round.testAttribute(Qt::WA_TranslucentBackground));
        // A later change of flags may alter the window type but must not bring the frame back, and
        // the size must survive it.
        round.setStyleMask(Qt::Dialog | Qt::WindowCloseButtonHint);
        QVERIFY(round.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(round.windowType(), Qt::Dialog);
        QCOMPARE(round.size(), QSize(240, 160));
    }

    void roundWindowClipsItsContent()
    {
        VAVRoundWindow round(QRect(100, 100, 240, 160));
        auto *content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, Qt::red);
        content->setPalette(pal);
        round.setContentView(content);
        round.show();
        QVERIFY(QTest::qWaitForWindowExposed(&round));
        QCOMPARE(content->geometry(), QRect(0, 0, 240, 160));
        round.resize(300, 200);
        // A resize of a shown window may be delivered later, so the content's new geometry is
        // polled. The pixels below are read only after it has arrived.
        QTRY_COMPARE(content->geometry(), QRect(0, 0, 300, 200));
        const bool composited = WindowSystem::compositingActive();
        if (!composited) {
            // No compositor: the corners are cut from the window's shape.
            QVERIFY(!round.mask().contains(QPoint(2, 2)));
            QVERIFY(!round.mask().contains(QPoint(297, 197)));
            QVERIFY(round.mask().contains(QPoint(20, 2)));
            QVERIFY(round.mask().contains(QPoint(150, 100)));
        }
        const QImage image = unpremultiplied(round.grab().toImage());
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        // The probes are one pixel in from two opposite corners of the 300 by 200 window, where
        // the rounding must leave nothing.
        QCOMPARE(qAlpha(image.pixel(298, 198)), 0);
        COMPARE_COLOUR(image.pixel(150, 100), QColor(Qt::red));
        // On the same row as the cleared corner but 20 pixels along, the content is back, so the
        // rounding ends before that.
        COMPARE_COLOUR(image.pixel(20, 1), QColor(Qt::red));
    }

    void effectLayerFollowsItsSuperview()
    {
        QWidget *w = makeWindow({400, 300});
        auto *layer = new VisualEffectView(w);
        // The layer starts 100 wider and 50 taller than its 400 by 300 window and hangs out above
        // it. Those differences, and the offset of -50, must be kept through the resizes.
        layer->setGeometry(0, -50, 500, 350);
        layer->setResizesWithSuperview(true);
        showWindow();
        w->resize(440, 320);
        // The window grew by 40 and 20, so 500 by 350 becomes 540 by 370. Shrinking to 300 by 200
        // then gives 400 by 250, the same margins again.
        QTRY_COMPARE(layer->geometry(), QRect(0, -50, 540, 370));
        w->resize(300, 200);
        QTRY_COMPARE(layer->geometry(), QRect(0, -50, 400, 250));
    }

    void effectLayerIsOpaqueWithoutACompositorAndSeeThroughWithOne()
    {
        QWidget *w = makeWindow({200, 150});
        // Must be set before the window is shown, because the alpha channel is chosen when the
        // native window is created. The next line turns off the black fill from makeWindow(),
        // which would make the ground opaque.
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAutoFillBackground(false);
        // Created before the layer and so stacked beneath it. White makes it plain whether the
        // layer covers, blends with or replaces what lies under it.
        auto *under = new QWidget(w);
        under->setGeometry(0, 0, 200, 150);
        fillWith(under, Qt::white);
        auto *layer = new VisualEffectView(w);
        layer->setGeometry(0, 0, 200, 150);
        layer->setCornerRadius(5);
        showWindow();
        // This half runs only when no compositor is active at the start. The layer must then be
        // fully opaque and dark, with none of the white coming through.
        if (!WindowSystem::compositingActive()) {
            const QImage image = unpremultiplied(w->grab().toImage());
            QCOMPARE(qAlpha(image.pixel(100, 75)), 255);
            QVERIFY(qRed(image.pixel(100, 75)) < 60);
        }
        // A skip ends the test here, but the opaque half above has already been checked by then.
        if (!DesktopProcess::available("xcompmgr"))
            QSKIP("xcompmgr is not installed (make test installs it): no compositor to try");
        DesktopProcess compositor;
        QVERIFY(
            compositor.start("xcompmgr", {"-n"}, [] { return WindowSystem::compositingActive(); }));
        // The window is already on screen when the compositor starts, so the layer has to change
        // over while running; the check polls until it has.
        QTRY_VERIFY(layer->drawsTranslucent());
        const QImage image = unpremultiplied(w->grab().toImage());
        // The layer replaces the window's white beneath it with the translucent dark material.
        QVERIFY(qAlpha(image.pixel(100, 75)) < 240);
        // The alpha must lie between 151 and 239: see-through, yet dense enough to read as a
        // material. The low red shows that the white was replaced and not blended in.
        QVERIFY(qAlpha(image.pixel(100, 75)) > 150);
        QVERIFY(qRed(image.pixel(100, 75)) < 60);
        // Its rounded corner leaves the window's own background.
        QVERIFY(qRed(image.pixel(0, 0)) > 200);
    }
};

// Supplies main() with a full QApplication, which widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestControls)
#include "tst_gui_controls.moc"
