/*
 * Checks an image-drawn button against artwork generated at start-up, where every image is a flat
 * colour of its own and a pixel names the image used. The artwork is written once for the whole
 * run, while the window and button are rebuilt for each data row so no state leaks between them.
 * Tests set names, state or title, send mouse events where needed, then render the button and read
 * pixels or the results of its title fitting. The mouse is parked off the button beforehand, since
 * hovering changes what is drawn.
 */
#include "controls/IMGButton.h"
#include "support/TestArtwork.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// Any two of these differ by far more than the comparison tolerance of 3 in at least one channel,
// so no image can pass for another. Keep that when adding a colour.
const QColor kOff(200, 30, 30), kOn(30, 200, 30), kOffDis(90, 90, 90), kOnDis(30, 30, 200),
    kHover(240, 220, 20), kStart(250, 120, 0), kFill(0, 160, 160), kEnd(160, 0, 160);
} // namespace

// The artwork is a member so that its temporary folder lasts as long as the test object; it is
// removed when that object is destroyed.
class TestImageButton : public QObject
{
    Q_OBJECT
    TestArtwork art;
    std::unique_ptr<QWidget> window;
    // Owned by the window and valid from init() to cleanup(); the next init() sets it anew.
    IMGButton *button = nullptr;

    // Renders the button afresh at each call, so it shows the present state without waiting for a
    // repaint on screen.
    QImage look() const { return button->grab().toImage(); }
    // For the 40 by 20 button this is (19, 9), as QRect halves the last pixel's index.
    QPoint centre() const { return button->rect().center(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come first: it creates the folder that add() writes into and sets the lookup path
        // before any image is drawn.
        art.install();
        art.add("off", {40, 20}, kOff);
        art.add("on", {40, 20}, kOn);
        art.add("off-dis", {40, 20}, kOffDis);
        art.add("on-dis", {40, 20}, kOnDis);
        art.add("hover", {40, 20}, kHover);
        // The caps are 4 wide and the fill a single pixel, so the middle part has to be stretched
        // to cover a button.
        art.add("start", {4, 20}, kStart);
        art.add("fill", {1, 20}, kFill);
        art.add("end", {4, 20}, kEnd);
    }

    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(200, 120);
        button = new IMGButton(window.get());
        // The same size as the state images, so these are drawn unscaled and any pixel of the
        // button will do as a sample.
        button->setGeometry(40, 40, 40, 20);
        // Only the last of each state's three image names is set here. The tests with three-part
        // artwork replace these names through setButtonsImages().
        button->setImgOffState_En("off");
        button->setImgOnState_En("on");
        button->setImgOffStateDis_En("off-dis");
        button->setImgOnStateDis_En("on-dis");
        button->setImgMouseHover("hover");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The button covers x 40 to 79 and y 40 to 59, so this point is off it and the hover image
        // stays out of the picture until a test asks for it.
        QTest::mouseMove(window.get(), QPoint(150, 100));
    }
    void cleanup() { window.reset(); }

    void drawsAThreePartImageAcrossItsBounds()
    {
        button->resize(60, 20);
        button->setButtonsImages("start", "fill", "end", "", "", "", "", "", "");
        const QImage image = look();
        // At height 20 the caps keep their 4 pixels: the start covers x 0 to 3, the end x 56 to
        // 59, and the fill everything between.
        COMPARE_COLOUR(image.pixel(1, 10), kStart);
        COMPARE_COLOUR(image.pixel(30, 10), kFill);
        COMPARE_COLOUR(image.pixel(58, 10), kEnd);
    }

    void imagesFollowStateAndEnabled_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("off") << false << true << kOff;
        QTest::newRow("on") << true << true << kOn;
        QTest::newRow("off, disabled") << false << false << kOffDis;
        QTest::newRow("on, disabled") << true << false << kOnDis;
    }
    void imagesFollowStateAndEnabled()
    {
        QFETCH(bool, on);
        QFETCH(bool, enabled);
        QFETCH(QColor, expected);
        button->setChecked(on);
        button->setEnabled(enabled);
        COMPARE_COLOUR(look().pixel(centre()), expected);
    }

    void aHeldButtonIsDisabledAndDrawsItsDisabledImages_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("off") << false << kOffDis;
        QTest::newRow("on") << true << kOnDis;
    }
    void aHeldButtonIsDisabledAndDrawsItsDisabledImages()
    {
        QFETCH(bool, on);
        QFETCH(QColor, expected);
        button->setChecked(on);
        button->setImgMouseHover(""); // the hover cap would cover the off state's image
        QTest::mousePress(button, Qt::LeftButton, {}, centre());
        QVERIFY(button->isMouseDown());
        // The button disables itself while it is held, which is why the disabled images, and not
        // the pressed ones, are expected below.
        QVERIFY(!button->isEnabled());
        COMPARE_COLOUR(look().pixel(centre()), expected);
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre());
    }

    void aClickIsDecidedWhereTheMouseIsReleased_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<bool>("enableImmediately");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("enabledAfter");
        QTest::newRow("inside") << QPoint(20, 10) << true << 1 << true;
        // The hit area includes its far edges: the button's pixels end at (39, 19), yet a release
        // at (40, 20) still counts. One step further, at 41 or 21, it does not, and neither does
        // -1.
        QTest::newRow("on the far corner") << QPoint(40, 20) << true << 1 << true;
        QTest::newRow("on the far right edge") << QPoint(40, 5) << true << 1 << true;
        QTest::newRow("one past the right edge") << QPoint(41, 10) << true << 0 << true;
        QTest::newRow("one past the bottom edge") << QPoint(20, 21) << true << 0 << true;
        QTest::newRow("left of it") << QPoint(-1, 10) << true << 0 << true;
        // Without immediate enabling, a click leaves the button disabled until its owner enables
        // it. A release outside runs no action, so in the next row the button comes back enabled
        // by itself.
        QTest::newRow("inside, owner enables") << QPoint(20, 10) << false << 1 << false;
        QTest::newRow("outside, owner enables") << QPoint(60, 10) << false << 0 << true;
    }
    void aClickIsDecidedWhereTheMouseIsReleased()
    {
        QFETCH(QPoint, release);
        QFETCH(bool, enableImmediately);
        QFETCH(int, actions);
        QFETCH(bool, enabledAfter);
        button->setEnableImmediately(enableImmediately);
        QList<bool> seen;
        // The lambda writes to a local list. The connection ends when cleanup() destroys the
        // button, so a later row cannot reach a list that is gone.
        connect(button, &QAbstractButton::clicked, this, [&] { seen << button->isChecked(); });
        QTest::mousePress(button, Qt::LeftButton, {}, centre());
        QTest::mouseMove(button, release);
        QTest::mouseRelease(button, Qt::LeftButton, {}, release);
        QCOMPARE(seen.size(), actions);
        // The action sees the state from before the click, which then flips.
        if (actions)
            QCOMPARE(seen.first(), false);
        // The state flips exactly when an action ran; a release outside leaves it off.
        QCOMPARE(button->isChecked(), actions == 1);
        QCOMPARE(button->isEnabled(), enabledAfter);
        QVERIFY(!button->isMouseDown());
    }

    void aStateSetByTheActionIsFlippedAfterIt()
    {
        // The flip after the action works on whatever state the action left: off, set to on by the
        // handler, then flipped back to off.
        connect(button, &QAbstractButton::clicked, this, [&] { button->setChecked(true); });
        QTest::mouseMove(button, centre());
        // Hovering is established before the click, because the colour check at the end relies on
        // the hover image, which is drawn in the off state only.
        QTRY_VERIFY(button->isMouseHover());
        QTest::mouseClick(button, Qt::LeftButton, {}, centre());
        QVERIFY(!button->isChecked());
        COMPARE_COLOUR(look().pixel(centre()), kHover); // off again, and the mouse is over it
    }

    void theHoverCapCoversTheTitleInTheOffStateOnly_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("off") << false << kHover;
        QTest::newRow("on") << true << kOn;
    }
    void theHoverCapCoversTheTitleInTheOffStateOnly()
    {
        QFETCH(bool, on);
        QFETCH(QColor, expected);
        button->setChecked(on);
        button->setText("Go");
        QTest::mouseMove(button, centre());
        QTRY_VERIFY(button->isMouseHover());
        const QImage image = look();
        if (!on) {
            // The whole button is the hover image: the title lies beneath it.
            for (int x = 0; x < image.width(); ++x)
                COMPARE_COLOUR(image.pixel(x, 10), expected);
        } else {
            // In the on state the title lies over the image, so the sample is taken in a corner
            // away from the text.
            COMPARE_COLOUR(image.pixel(2, 2), expected);
        }
        QTest::mouseMove(window.get(), QPoint(150, 100));
        QTRY_VERIFY(!button->isMouseHover());
        COMPARE_COLOUR(look().pixel(2, 2), on ? kOn : kOff);
    }

    void titlesAreFittedOnOneLineOrTwo_data()
    {
        // Considering and drawing are separate results: a two-line version may be worked out and
        // still lose to the single line.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("twoLinesConsidered");
        QTest::addColumn<bool>("twoLinesDrawn");
        QTest::addColumn<QString>("twoLineTitle");
        QTest::newRow("two words, narrow and tall")
            << "Add Photo" << QSize(60, 60) << true << true << "Add\nPhoto";
        // With 10 kept free, 24 high leaves 14. Two lines would have about 7 each while one line
        // can use it all, so the single line is drawn although both were fitted.
        QTest::newRow("two words, wide and low")
            << "Add Photo" << QSize(240, 24) << true << false << "Add\nPhoto";
        QTest::newRow("four words split two and two")
            << "aa bb cc dd" << QSize(50, 60) << true << true << "aa bb\ncc dd";
        // The break falls after half the words, rounded down: 5 / 2 is 2, so the odd word goes to
        // the second line.
        QTest::newRow("five words split two and three")
            << "aa bb cc dd ee" << QSize(50, 60) << true << true << "aa bb\ncc dd ee";
        QTest::newRow("a line break is always considered")
            << "Line\nbreak" << QSize(240, 60) << true << true << "Line\nbreak";
        QTest::newRow("one word stays on one line")
            << "Export" << QSize(60, 60) << false << false << "Export";
    }
    void titlesAreFittedOnOneLineOrTwo()
    {
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(bool, twoLinesConsidered);
        QFETCH(bool, twoLinesDrawn);
        QFETCH(QString, twoLineTitle);
        button->resize(size);
        button->setText(title);
        // The image is thrown away; the call is there to make the button draw, since the fitting
        // results read below belong to the latest drawing.
        look();
        QCOMPARE(button->dictM().has_value(), twoLinesConsidered);
        QCOMPARE(button->drewTwoLines(), twoLinesDrawn);
        QCOMPARE(button->mTitle(), twoLineTitle);
        QVERIFY(button->dictNoM().has_value());
        // Fitted text stays inside the button and is centred in it.
        QCOMPARE(button->dictNoM()->alignment, Qt::AlignHCenter);
        // At least 10 points in each direction stay free, so a 60-wide button leaves 50 for the
        // text.
        QVERIFY(button->sizeNoM().width() <= size.width() - 10);
        QVERIFY(button->sizeNoM().height() <= size.height() - 10);
    }

    void anEmptyTitleDrawsOnlyTheImages()
    {
        button->resize(120, 40);
        button->setButtonsImages("start", "fill", "end", "", "", "", "", "", "");
        const QImage image = look();
        // The caps are scaled to the button's height: 8 points each.
        for (int x = 8; x < 112; ++x)
            COMPARE_COLOUR(image.pixel(x, 20), kFill);
    }

    void allEighteenImageNamesAreSetInOrder()
    {
        QStringList n;
        for (int i = 0; i < 18; ++i)
            n << QString::number(i);
        // The press puts the button in its held state first, so that the check after the call can
        // show that setting the images ends it.
        QTest::mousePress(button, Qt::LeftButton, {}, centre());
        button->setButtonImages(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10],
                                n[11], n[12], n[13], n[14], n[15], n[16], n[17]);
        QVERIFY(!button->isMouseDown());
        // Read back in parameter order: on before off, within each the normal, pressed and
        // disabled groups, and within a group start, middle and end. Numbered names make a swapped
        // pair visible.
        const QStringList got{
            button->imgOnState_St(),     button->imgOnState_Md(),     button->imgOnState_En(),
            button->imgOnStateDwn_St(),  button->imgOnStateDwn_Md(),  button->imgOnStateDwn_En(),
            button->imgOnStateDis_St(),  button->imgOnStateDis_Md(),  button->imgOnStateDis_En(),
            button->imgOffState_St(),    button->imgOffState_Md(),    button->imgOffState_En(),
            button->imgOffStateDwn_St(), button->imgOffStateDwn_Md(), button->imgOffStateDwn_En(),
            button->imgOffStateDis_St(), button->imgOffStateDis_Md(), button->imgOffStateDis_En()};
        QCOMPARE(got, n);
        // The nine-name form serves both states: the ninth name must turn up as the disabled end
        // image for off and for on.
        button->setButtonsImages(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
        QCOMPARE(button->imgOffState_St(), n[0]);
        QCOMPARE(button->imgOffStateDis_En(), n[8]);
        QCOMPARE(button->imgOnStateDis_En(), n[8]);
    }

    void theSingleSizeFittingSplitsAfterTheFirstWord()
    {
        button->setIsMultiLine(true);
        button->setText("one two three");
        // Call this before reading the text: it rewrites the button's own title, putting a line
        // break in place of the first space, besides returning the attributes.
        const IMGButton::TitleAttributes a = button->getAttributesForRect(QSizeF(60, 40));
        QCOMPARE(button->text(), QString("one\ntwo three"));
        QCOMPARE(a.alignment, Qt::AlignHCenter);
        QVERIFY(a.wordWrap);
        // Four pixels is the least size accepted for the fitted font.
        QVERIFY(a.font.pixelSize() >= 4);
    }
};

QTEST_MAIN(TestImageButton)
#include "tst_gui_imgbutton.moc"
