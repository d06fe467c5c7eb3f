#include "EditorFixture.h"
#include "controls/FlatSlider.h"
#include "controls/HoverButton.h"
#include "effects/CoreFilterObject.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"

#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>

class TestPanel : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    FlatSlider *slider(const char *name) const { return s()->slider(QString::fromLatin1(name)); }
    QLineEdit *field(const char *name) const { return s()->textField(QString::fromLatin1(name)); }

    // One edit replacing the whole text, as a paste does.
    void pasteInto(const char *name, const QString &text)
    {
        QLineEdit *edit = field(name);
        edit->setFocus();
        edit->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(edit, QKeySequence::Paste);
    }
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *edit = field(name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("panel.jpg"), {900, 600}, "JPEG"));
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
        QCOMPARE(s()->slider(slider)->value(), value);
    }

    void typedValueIsClampedAndPreviews_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("sliderName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("sliderValue");
        QTest::addColumn<bool>("previews");
        QTest::newRow("250 into blur") << "txtBlurAmount"
                                       << "sliderBlurAmount"
                                       << "250"
                                       << "100" << 100.0f << true;
        QTest::newRow("a letter into contrast") << "txtContrast"
                                                << "sliderContrast"
                                                << "x"
                                                << "0" << 0.0f << true;
        QTest::newRow("below the range") << "txtHighlights"
                                         << "sliderHighlights"
                                         << "-5"
                                         << "0" << 0.0f << true;
        QTest::newRow("12.6 into diameter") << "txtBrushDiameter"
                                            << "sliderBrushDiameter"
                                            << "12.6"
                                            << "13" << 12.6f << false;
    }
    void typedValueIsClampedAndPreviews()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, sliderName);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(float, sliderValue);
        QFETCH(bool, previews);
        const float lineWidth = s()->paintControl()->lineWidth();
        f.waitForIntakeRepaint();
        const int started = s()->previewJobsStarted();
        pasteInto(fieldName.toLatin1().constData(), typed);
        QTRY_COMPARE(s()->textField(fieldName)->text(), shown);
        QCOMPARE(s()->slider(sliderName)->value(), sliderValue);
        QTest::qWait(50);
        QCOMPARE(s()->previewJobsStarted() > started, previews);
        // A typed diameter waits for the next canvas adjustment or slider move.
        QCOMPARE(s()->paintControl()->lineWidth(), lineWidth);
    }

    void eachKeystrokeSchedulesItsOwnUpdate()
    {
        f.waitForIntakeRepaint();
        const int started = s()->previewJobsStarted();
        typeInto("txtSaturation", "75");
        QTRY_COMPARE(slider("sliderSaturation")->value(), 75.0f);
        QTRY_VERIFY(s()->previewJobsStarted() >= started + 3); // backspace, '7', '5'
    }

    void hardnessRoundsHalvesAway()
    {
        slider("sliderBrushHardness")->setValue(49.5f);
        s()->hadleSliderBrushHardness(slider("sliderBrushHardness"));
        QCOMPARE(s()->paintControl()->hardness(), 0.5f);
        QCOMPARE(s()->paintView()->hardness(), 0.5f);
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
        QTest::newRow("unknown tag") << 7 << false << false << false;
    }
    void resetByTag()
    {
        QFETCH(int, tag);
        QFETCH(bool, brushReset);
        QFETCH(bool, backgroundReset);
        QFETCH(bool, inFocusReset);
        slider("sliderBrushDiameter")->setValue(90);
        slider("sliderBlurAmount")->setValue(10);
        slider("sliderVignette")->setValue(0.7f);
        slider("sliderInFocusClarity")->setValue(33);
        field("txtBlurAmount")->setText("stale");
        HoverButton button;
        button.setTag(tag);
        s()->btnResetSliderSettingsTapped(&button);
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
        s()->segmentPaintEraseTapped(s()->btnEraser);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolErase));
        QVERIFY(s()->paintControl()->eraser());
        s()->segmentPaintEraseTapped(s()->btnPaint);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolPaint));
        QVERIFY(!s()->paintControl()->eraser());
    }

    void keysOnlyLog()
    {
        s()->view()->setFocus();
        QTest::ignoreMessage(QtInfoMsg, "Caught key event = 0");
        const int tool = s()->toolType();
        QTest::keyClick(s()->view(), Qt::Key_E);
        QCOMPARE(s()->toolType(), tool);
    }

    void captureCopiesSlidersOneToOne()
    {
        slider("sliderBlurAmount")->setValue(37.5f);
        s()->setVignetteColor(QColor(10, 20, 30));
        const auto record = s()->createPresetObjectFromSettingWithTitle(QString());
        QCOMPARE(record->blurAmount().value_or(-1), 37.5f);
        QCOMPARE(record->motionRadialTwist().value_or(0), 0.0f);
        QCOMPARE(record->colorVignette().value_or(QColor()), QColor(10, 20, 30));
        QVERIFY(!record->dateString().value_or(QString()).isEmpty());
    }

    void captureDateText()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QDateTime when(QDate(2026, 3, 4), QTime(21, 5, 7));
        QCOMPARE(MainScreenVC::captureDateText(when), QString("Mar-04-2026 09:05:7 PM"));
        QLocale::setDefault(QLocale::system());
    }
};

QTEST_MAIN(TestPanel)
#include "tst_gui_panel.moc"
