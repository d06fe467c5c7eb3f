/*
 * Drives the settings panel of a launched screen the way a user does, by typing, pasting and
 * clicking, and checks that sliders, text fields, brush, preview requests and the captured
 * settings agree. Every test function and every data row runs between init, which launches the
 * fixture and drops a 900 by 600 photo, and cleanup, which shuts it down. Typed values take effect
 * later, so tests wait for them with the QTRY macros, while resets and handlers called directly
 * are checked at once. Tests that count or order preview requests first let the intake's repaint
 * finish, so that its requests are not mixed with their own.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "controls/HoverButton.h"
#include "effects/CoreFilterObject.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewController.h"
#include "screen/SettingsPanel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>

class TestPanel : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // One directory serves all the tests in the run; init writes panel.jpg into it again each
    // time.
    QTemporaryDir dir;

    // Asked of the fixture on every call, because init launches anew for each test and row; a
    // pointer kept from an earlier test would be stale.
    MainScreenVC *s() const { return f.screen(); }
    // Tests reach the controls by their outlet names, as a user finds them by their labels.
    FlatSlider *slider(const char *name) const
    {
        // findChild gives null for an unknown name and the callers use the result unchecked, so
        // renaming an outlet means changing the names in these tests too.
        return s()->view()->findChild<FlatSlider *>(QString::fromLatin1(name));
    }
    QLineEdit *field(const char *name) const
    {
        return s()->view()->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    quint64 requests() const { return s()->previewController()->newestRequest(); }
    static QPoint indicatorCentre(QCheckBox *box)
    {
        // mouseClick without a position hits the middle of the widget, which in a wide check box
        // can lie beyond the label and toggle nothing. The style says where the indicator is, and
        // it needs the option filled from the box first.
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }

    // Where a single click on the canvas leaves paint, as wide and high as the stamp; each
    // click goes to a place of its own.
    QRect clickAndMeasure(QPoint at)
    {
        AKPaintView *canvas = s()->paintView();
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        // The square puts the click at its middle and cuts off stamps wider than about 220 pixels.
        // Clicks must lie far enough apart for their squares not to hold each other's paint: x 150
        // covers 40 to 259, x 400 starts at 290.
        const QRect around(at - QPoint(110, 110), QSize(220, 220));
        const QImage snap = canvas->snapshot().copy(around);
        // Starts as a null rectangle, which the union ignores, so an unpainted square gives width
        // 0. The result is relative to the cut-out, not the canvas: compare its size, not its
        // position.
        QRect box;
        for (int y = 0; y < snap.height(); ++y)
            for (int x = 0; x < snap.width(); ++x)
                if (qAlpha(snap.pixel(x, y)) > 0)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // One edit replacing the whole text, as a paste does.
    void pasteInto(const char *name, const QString &text)
    {
        QLineEdit *edit = field(name);
        edit->setFocus();
        // The selection is what makes the paste replace the old text instead of adding to it.
        edit->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(edit, QKeySequence::Paste);
    }
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *edit = field(name);
        edit->setFocus();
        edit->selectAll();
        // Each key is an edit of its own: typing 75 takes the field through the empty text, then
        // 7, then 75, where pasteInto makes one change.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("panel.jpg"), {900, 600}, "JPEG"));
        // Checked without waiting: the fitted photo must be there as soon as the drop returns,
        // since the tests build on it.
        QVERIFY(!s()->resizedInputImage().isNull());
    }
    void cleanup() { f.shutDown(); }

    void defaultsAfterIntake_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<float>("value");
        QTest::newRow("diameter") << "sliderBrushDiameter" << 40.0f;
        QTest::newRow("hardness") << "sliderBrushHardness" << 0.0f;
        QTest::newRow("blur") << "sliderBlurAmount" << 60.0f;
        QTest::newRow("highlights") << "sliderHighlights" << 100.0f;
        QTest::newRow("saturation") << "sliderSaturation" << 50.0f;
        QTest::newRow("vividness") << "sliderInFocusVividness" << 50.0f;
    }
    void defaultsAfterIntake()
    {
        QFETCH(QString, slider);
        QFETCH(float, value);
        // The fetched string hides the member function of the same name, hence this->. The Latin-1
        // bytes are a temporary that lives to the end of the statement, long enough for the
        // lookup.
        QCOMPARE(this->slider(slider.toLatin1().constData())->value(), value);
    }

    void typedValueIsClampedAndPreviews_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("sliderName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("sliderValue");
        // Whether applying the value asks for a new preview. The brush diameter row expects none,
        // as it changes only how later strokes are painted.
        QTest::addColumn<bool>("previews");
        QTest::newRow("250 into blur") << "txtBlurAmount"
                                       << "sliderBlurAmount"
                                       << "250"
                                       << "100" << 100.0f << true;
        // Text that is no number counts as 0, and the field is rewritten to say so.
        QTest::newRow("a letter into contrast") << "txtContrast"
                                                << "sliderContrast"
                                                << "x"
                                                << "0" << 0.0f << true;
        QTest::newRow("below the range") << "txtHighlights"
                                         << "sliderHighlights"
                                         << "-5"
                                         << "0" << 0.0f << true;
        // Only the text is rounded: the field shows 13 while the slider keeps 12.6.
        QTest::newRow("12.6 into diameter") << "txtBrushDiameter"
                                            << "sliderBrushDiameter"
                                            << "12.6"
                                            << "13" << 12.6f << false;
        // Rows whose typed value once left the slider where it was move too: a field never
        // shows a value the picture does not have. The vignette shows two decimals.
        QTest::newRow("0.456 into vignette") << "txtVignette"
                                             << "sliderVignette"
                                             << "0.456"
                                             << "0.46" << 0.456f << true;
        QTest::newRow("beyond the vignette") << "txtVignette"
                                             << "sliderVignette"
                                             << "3"
                                             << "1.00" << 1.0f << true;
        QTest::newRow("motion amount") << "txtMotionBlurAmount"
                                       << "sliderMotionBlurAmount"
                                       << "35.4"
                                       << "35" << 35.4f << true;
        QTest::newRow("beyond the motion angle") << "txtMotionLinearAngle"
                                                 << "sliderMotionLinearAngle"
                                                 << "400"
                                                 << "360" << 360.0f << true;
        QTest::newRow("12.4 into edge blur") << "txtEdgeBlurAmount"
                                             << "sliderEdgeBlurAmount"
                                             << "12.4"
                                             << "12" << 12.4f << true;
    }
    void typedValueIsClampedAndPreviews()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, sliderName);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(float, sliderValue);
        QFETCH(bool, previews);
        f.waitForIntakeRepaint();
        // A preview the typed value starts is asked for while the value is applied, so it comes
        // right before the panel's own report of the value (the screen's handler runs first).
        QStringList events;
        // Owns both connections below. It is declared after the list the lambdas write to, so it
        // is destroyed first and no late signal reaches a dead list, also when a check returns
        // early.
        QObject context;
        connect(s()->previewController(), &PreviewController::requested, &context,
                [&] { events << "request"; });
        connect(s()->settingsPanel(), &SettingsPanel::typedValueDue, &context,
                [&] { events << "typed"; });
        pasteInto(fieldName.toLatin1().constData(), typed);
        // In every row the expected text differs from the pasted one, so this cannot pass before
        // the value has been applied and the field rewritten.
        QTRY_COMPARE(field(fieldName.toLatin1().constData())->text(), shown);
        QCOMPARE(slider(sliderName.toLatin1().constData())->value(), sliderValue);
        const int typedAt = int(events.lastIndexOf("typed"));
        QVERIFY(typedAt >= 0);
        // For the blur row the list ends with request, typed, so the entry before the last typed
        // is a request. For the diameter row typed may stand at index 0, and the first condition
        // then keeps at() from being called with -1.
        QCOMPARE(typedAt > 0 && events.at(typedAt - 1) == "request", previews);
    }

    void typedBrushSizeAndResetActOnTheBrush_data()
    {
        QTest::addColumn<QString>("diameter");
        QTest::addColumn<QString>("hardness");
        QTest::newRow("80 soft") << "80"
                                 << "0";
        QTest::newRow("80 hard") << "80"
                                 << "100";
        QTest::newRow("25 half") << "25"
                                 << "50";
    }
    void typedBrushSizeAndResetActOnTheBrush()
    {
        QFETCH(QString, diameter);
        QFETCH(QString, hardness);
        f.waitForIntakeRepaint();
        typeInto("txtBrushHardness", hardness);
        typeInto("txtBrushDiameter", diameter);
        QTRY_COMPARE(slider("sliderBrushDiameter")->value(), diameter.toFloat());
        // The slider's value proves only that the diameter arrived; an empty queue means the
        // hardness has been applied as well.
        QTRY_COMPARE(s()->settingsPanel()->pendingTypedValues(), 0);
        // The field counts from 0 to 100 and the brush from 0 to 1, so 50 becomes 0.5.
        const float h = hardness.toFloat() / 100.0f;
        QCOMPARE(s()->paintControl()->lineWidth(), diameter.toFloat());
        QCOMPARE(s()->paintControl()->hardness(), h);
        // The painted stamp is the one the typed values give: as wide as the slider's brush of
        // the same values paints, and the stamp size (the soft rim's last levels read as 0).
        const float expected = AKPaintControl::stampSize(diameter.toFloat(), h);
        const QRect typedStamp = clickAndMeasure(QPoint(150, 150));
        QVERIFY2(typedStamp.width() <= expected + 1 && typedStamp.width() >= expected * 0.95f,
                 qPrintable(QString("%1 for %2").arg(typedStamp.width()).arg(expected)));
        // The same diameter again, this time by the slider's handler instead of the field, must
        // paint a stamp of exactly the same size.
        slider("sliderBrushDiameter")->setValue(diameter.toFloat());
        s()->settingsController()->brushDiameterChanged();
        QCOMPARE(clickAndMeasure(QPoint(400, 150)).size(), typedStamp.size());
        // The brush group's reset gives the brush its reset values at once.
        HoverButton *reset = s()->settingsPanel()->groupResetButtons().first();
        // Makes sure the first button is the brush group's before its effect is judged.
        QCOMPARE(reset->tag(), 0);
        QTest::mouseClick(reset, Qt::LeftButton);
        QCOMPARE(field("txtBrushDiameter")->text(), QString("40"));
        QCOMPARE(s()->paintControl()->lineWidth(), 40.0f);
        QCOMPARE(s()->paintControl()->hardness(), 0.0f);
        const QRect afterReset = clickAndMeasure(QPoint(150, 400));
        QVERIFY2(std::abs(afterReset.width() - AKPaintControl::stampSize(40, 0)) <= 4,
                 qPrintable(QString::number(afterReset.width())));
    }

    // Edits are not merged: each text on the way to 75 asks for its own preview, though the next
    // one soon overtakes it. The count is a lower bound, so further requests do no harm.
    void eachKeystrokeSchedulesItsOwnUpdate()
    {
        f.waitForIntakeRepaint();
        const quint64 before = requests();
        typeInto("txtSaturation", "75");
        QTRY_COMPARE(slider("sliderSaturation")->value(), 75.0f);
        QTRY_VERIFY(requests() >= before + 3); // backspace, '7', '5'
    }

    void aNewPhotoDropsTypedValuesStillWaiting()
    {
        typeInto("txtBlurAmount", "5");
        // No event loop runs between typing and the next drop. Waiting here would let the queue
        // empty itself and the test would prove nothing.
        QVERIFY(s()->settingsPanel()->pendingTypedValues() > 0);
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("next.jpg"), {300, 200}, "JPEG"));
        QCOMPARE(s()->settingsPanel()->pendingTypedValues(), 0);
        // 60 is the value a new photo starts with; a typed value that survived the drop would have
        // left 5.
        QCOMPARE(slider("sliderBlurAmount")->value(), 60.0f);
    }

    void hardnessRoundsHalvesAway()
    {
        slider("sliderBrushHardness")->setValue(49.5f);
        s()->settingsController()->brushHardnessChanged();
        // 49.5 reaches the brush as 0.5, rounded up to 50 first, and not as 0.495.
        QCOMPARE(s()->paintControl()->hardness(), 0.5f);
        QCOMPARE(s()->paintView()->hardness(), 0.5f);
        // The text does not follow the brush's rounding: the same 49.5 is expected to read 49
        // here.
        QCOMPARE(field("txtBrushHardness")->text(), QString("49"));
    }

    void resetByTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("brushReset");
        QTest::addColumn<bool>("backgroundReset");
        QTest::addColumn<bool>("inFocusReset");
        QTest::newRow("brush") << 0 << true << false << false;
        QTest::newRow("background") << 1 << false << true << false;
        QTest::newRow("in focus") << 3 << false << false << true;
        // A tag that belongs to no group changes no slider, yet the texts are still refreshed.
        QTest::newRow("unknown tag") << 7 << false << false << false;
    }
    void resetByTag()
    {
        QFETCH(int, tag);
        QFETCH(bool, brushReset);
        QFETCH(bool, backgroundReset);
        QFETCH(bool, inFocusReset);
        // Each starting value differs from its reset value (90 against 40, 10 against 60, 33
        // against 0), so a reset of the wrong group shows.
        slider("sliderBrushDiameter")->setValue(90);
        slider("sliderBlurAmount")->setValue(10);
        slider("sliderVignette")->setValue(0.7f);
        slider("sliderInFocusClarity")->setValue(33);
        field("txtBlurAmount")->setText("stale");
        // A button that was never part of the panel will do, because the handler learns the group
        // from the tag.
        HoverButton button;
        button.setTag(tag);
        s()->settingsController()->groupResetTapped(&button);
        QCOMPARE(slider("sliderBrushDiameter")->value(), brushReset ? 40.0f : 90.0f);
        QCOMPARE(slider("sliderBlurAmount")->value(), backgroundReset ? 60.0f : 10.0f);
        QCOMPARE(slider("sliderInFocusClarity")->value(), inFocusReset ? 0.0f : 33.0f);
        QCOMPARE(slider("sliderVignette")->value(), 0.7f); // never reset
        // Every reset refreshes all texts.
        QCOMPARE(field("txtBlurAmount")->text(),
                 QString::asprintf("%.0f", double(slider("sliderBlurAmount")->value())));
    }

    void toolButtonsSwitchTheEraser()
    {
        // The tool follows from the button passed in. The screen's tool type and the brush's
        // eraser flag must change together, so both are checked each way.
        s()->settingsController()->selectTool(part<IMGButton>(s(), "btnEraser"));
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolErase));
        QVERIFY(s()->paintControl()->eraser());
        s()->settingsController()->selectTool(part<IMGButton>(s(), "btnPaint"));
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolPaint));
        QVERIFY(!s()->paintControl()->eraser());
    }

    void keysLogAndCommandKeysAct()
    {
        s()->view()->setFocus();
        s()->settingsController()->selectTool(part<IMGButton>(s(), "btnPaint"));
        // A key with no command only logs and goes on.
        QTest::ignoreMessage(QtInfoMsg, "Caught key event = 0");
        // ignoreMessage also fails the test if that exact line is never logged, so it doubles as a
        // check; it has to be set before the key is sent.
        QTest::keyClick(s()->view(), Qt::Key_Q);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolPaint));
        // E chooses the eraser, after the same log line.
        QTest::ignoreMessage(QtInfoMsg, "Caught key event = 0");
        QTest::keyClick(s()->view(), Qt::Key_E);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolErase));
        s()->settingsController()->selectTool(part<IMGButton>(s(), "btnPaint"));
    }

    void motionGroupAndHaloFreeBoxAreShown()
    {
        SettingsPanel *panel = s()->settingsPanel();
        using SliderTable::Slider;
        for (Slider id : {Slider::MotionBlurAmount, Slider::MotionLinearAngle}) {
            // isVisibleTo asks whether the control would show if the panel did, so the result does
            // not depend on the scroll position.
            QVERIFY(panel->slider(id)->isVisibleTo(panel));
            QVERIFY(panel->textField(id)->isVisibleTo(panel));
            QVERIFY(!panel->label(id)->text().isEmpty());
        }
        // The twist acts on nothing: it stays out of sight.
        QVERIFY(!panel->slider(Slider::MotionRadialTwist)->isVisibleTo(panel));
        QCheckBox *box = panel->haloFreeBox();
        QVERIFY(box->isVisibleTo(panel));
        QCOMPARE(box->text(), QString("Halo-free edges"));
        QVERIFY(!box->toolTip().isEmpty());
        QVERIFY(!box->isChecked());
        QCOMPARE(field("txtVignette")->text(), QString("0.00"));
        QCOMPARE(field("txtMotionLinearAngle")->text(), QString("0"));
    }

    void haloFreeBoxIsCapturedAndKeptForTheNextPhoto()
    {
        f.waitForIntakeRepaint();
        QCheckBox *box = s()->settingsPanel()->haloFreeBox();
        QVERIFY(!s()->document()->settings()->isHaloFreeOn().value());
        // A click on the box asks for a preview at once, as a background slider does.
        const quint64 before = requests();
        QTest::mouseClick(box, Qt::LeftButton, {}, indicatorCentre(box));
        QVERIFY(box->isChecked());
        // Exactly one request, already made when the click returns, so no wait is needed.
        QCOMPARE(requests(), before + 1);
        QVERIFY(s()->document()->settings()->isHaloFreeOn().value());
        // Like the vignette, it is the user's choice rather than a photo's: a new photo and the
        // background reset keep it.
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("next.jpg"), {300, 200}, "JPEG"));
        QTest::mouseClick(s()->settingsPanel()->groupResetButtons().at(1), Qt::LeftButton);
        QVERIFY(box->isChecked());
        QVERIFY(s()->document()->settings()->isHaloFreeOn().value());
        // The second click shows that the box was kept by choice and can still be switched off.
        QTest::mouseClick(box, Qt::LeftButton, {}, indicatorCentre(box));
        QVERIFY(!s()->document()->settings()->isHaloFreeOn().value());
    }

    void captureCopiesSlidersOneToOne()
    {
        // The fractions used here would be lost if the capture read the rounded texts instead of
        // the sliders. No handler is called: setting the sliders must be enough.
        slider("sliderBlurAmount")->setValue(37.5f);
        s()->settingsPanel()->setVignetteColor(QColor(10, 20, 30));
        slider("sliderInFocusWarmth")->setValue(-12.25f);
        slider("sliderMotionLinearAngle")->setValue(45.5f);
        slider("sliderMotionRadialTwist")->setValue(30.0f);
        const auto record = s()->document()->settings();
        QCOMPARE(record->blurAmount().value_or(-1), 37.5f);
        QCOMPARE(record->inFocusWarmth().value_or(0), -12.25f);
        QCOMPARE(record->motionLinearAngle().value_or(0), 45.5f);
        // Every row's field comes from the table, each with the slider's own value.
        for (std::size_t i = 0; i < SliderTable::rows.size(); ++i) {
            const SliderTable::Slider id = SliderTable::sliderAt(i);
            // A value missing from the record becomes -999 below and so shows up as a mismatch.
            const std::optional<float> v = SliderTable::valueIn(*record, id);
            if (SliderTable::rows[i].captured)
                QCOMPARE(v.value_or(-999), s()->settingsPanel()->value(id));
        }
        // The slider was set to 30, but the twist must not reach the record; an absent value
        // passes as well, since it reads as 0.
        QCOMPARE(record->motionRadialTwist().value_or(0), 0.0f);
        QCOMPARE(record->colorVignette().value_or(QColor()), QColor(10, 20, 30));
        QVERIFY(!record->dateString().value_or(QString()).isEmpty());
    }

    void captureDateText()
    {
        // Month names and AM/PM come from the default locale, so it is fixed for the check. It
        // holds for the whole process and is therefore put back afterwards.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QDateTime when(QDate(2026, 3, 4), QTime(21, 5, 7));
        // 21:05:07 becomes 09:05:7 PM: hour, minute and day are padded to two digits, the seconds
        // are not.
        QCOMPARE(MainScreenVC::captureDateText(when), QString("Mar-04-2026 09:05:7 PM"));
        QLocale::setDefault(QLocale::system());
    }
};

// Creates the application object that widgets need and runs the private slots as tests. The class
// is declared in a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TestPanel)
#include "tst_gui_panel.moc"
