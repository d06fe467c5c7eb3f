/*
 * Checks the rate sheet without launching the application: a plain window takes the editor's place
 * and a RateUsPrompt is built directly on a recording opener. Asking the prompt for the alert
 * either creates a sheet, reachable through winRateUs(), or leaves that pointer null when the
 * stored answer, the preference or PromptPolicy forbids it. The tests answer the sheet, then look
 * at the opened URLs, the QSettings values and whether a second request brings the sheet back.
 */
#include "EditorFixture.h"
#include "engage/PromptPolicy.h"
#include "engage/RateUsPrompt.h"
#include "engage/RateUsSheet.h"
#include "support/RecordingOpener.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

// The rate sheet after an export and the rate button, on a window standing for the editor's.
class TestRateSheet : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    std::unique_ptr<RateUsPrompt> prompt;
    RecordingOpener desktop;
    const QUrl ownPage{"appstream:org.brushveil.BrushVeil"};

    RateUsSheet *showSheet()
    {
        // A refused request leaves winRateUs() null, and that null is passed on, so callers check
        // the result before touching the sheet.
        prompt->showAlertForRateApp(window.get());
        RateUsSheet *sheet = prompt->winRateUs();
        if (sheet)
            [&] { QVERIFY(QTest::qWaitForWindowExposed(sheet)); }();
        return sheet;
    }
    QString answeredVersion() const { return QSettings().value("appVersion").toString(); }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        QSettings().clear();
        PromptPolicy::setPromptsAllowed(true);
        desktop.reset();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Keys come back untranslated, so label texts can be compared with the keys themselves.
        // The one exception carries a %@ placeholder, to show that the link is put in its place.
        prompt = std::make_unique<RateUsPrompt>(desktop.opener(), ownPage, [](const QString &key) {
            return key == "ERROR_LINK_NOT_OPENED" ? QString("Not opened: %@") : key;
        });
    }
    void cleanup()
    {
        // The prompt goes before the window, as the sheet it may still point to is a child of that
        // window.
        prompt.reset();
        window.reset();
        PromptPolicy::setPromptsAllowed(std::nullopt);
    }

    void sheetIsModalToTheWindowWithItsTexts()
    {
        RateUsSheet *sheet = showSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->parentWidget(), window.get());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->lblRateusTitle->text(), QString("RATEUS_TITLE"));
        QCOMPARE(sheet->lblRateusMsg->text(), QString("RATEUS_MSG"));
        QCOMPARE(sheet->btnYesOnRateus->text(), QString("YES"));
        QCOMPARE(sheet->btnNoOnRateus->text(), QString("NO"));
    }

    void answers_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<bool>("comesAgain"); // after the next export
        // Unlike the launch alert, a plain NO here stores no version, so the sheet returns at the
        // next request.
        QTest::newRow("NO: back after the next export") << false << true << false << true;
        QTest::newRow("YES, the page opened") << true << true << false << false;
        QTest::newRow("YES, nothing opened") << true << false << false << true;
        QTest::newRow("NO, don't remind me") << false << true << true << false;
    }
    void answers()
    {
        QFETCH(bool, yes);
        QFETCH(bool, opens);
        QFETCH(bool, dontAsk);
        QFETCH(bool, comesAgain);
        desktop.succeeds = opens;
        RateUsSheet *sheet = showSheet();
        QVERIFY(sheet);
        sheet->btnCheckDontAsk->setChecked(dontAsk);
        QTest::mouseClick(yes ? sheet->btnYesOnRateus : sheet->btnNoOnRateus, Qt::LeftButton);
        // The pointer becomes null once the sheet is gone, which may take a few turns of the event
        // loop.
        QTRY_VERIFY(!prompt->winRateUs());
        QCOMPARE(desktop.opened, yes ? QList<QUrl>{ownPage} : QList<QUrl>{});
        // Only a YES that really opened the page is stored. The row with NO and the ticked box
        // also expects an empty version: there the preference alone keeps the sheet away.
        QCOMPARE(answeredVersion(), yes && opens ? QCoreApplication::applicationVersion() : "");
        if (yes && !opens) {
            QMessageBox *box = nullptr;
            QTRY_VERIFY((box = window->findChild<QMessageBox *>("linkNotOpenedAlert")) &&
                        box->isVisible());
            QCOMPARE(box->text(), QString("Not opened: appstream:org.brushveil.BrushVeil"));
            box->close();
        }
        // Stands for the next export, with whatever the first answer left in the settings.
        prompt->showAlertForRateApp(window.get());
        QCOMPARE(prompt->winRateUs() != nullptr, comesAgain);
    }

    void escapeDeclines()
    {
        RateUsSheet *sheet = showSheet();
        QVERIFY(sheet);
        // Escape has to behave like a plain NO, opening no page and storing no version.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!prompt->winRateUs());
        QVERIFY(desktop.opened.isEmpty());
        QVERIFY(answeredVersion().isEmpty());
    }

    void declinedLaunchAlertOrTestRunStopsTheSheet()
    {
        QSettings().setValue("appVersion", QCoreApplication::applicationVersion());
        prompt->showAlertForRateApp(window.get());
        QVERIFY(!prompt->winRateUs());
        // Without the stored version, the second refusal can come only from the policy, which is
        // back to its default for a test run.
        QSettings().remove("appVersion");
        PromptPolicy::setPromptsAllowed(std::nullopt);
        prompt->showAlertForRateApp(window.get());
        QVERIFY(!prompt->winRateUs());
    }

    void rateButtonOpensThePageAndChangesNoPreference()
    {
        // Declared after the window exists and destroyed at the end of the test, before cleanup()
        // deletes its parent.
        QPushButton button(window.get());
        QSettings().setValue("notShowRatePrompts", true);
        // The user asked for the page by pressing the button, so it opens although prompts are
        // turned off, and neither stored value changes.
        prompt->btnRateMeTapped(&button);
        QCOMPARE(desktop.opened, QList<QUrl>{ownPage});
        QVERIFY(answeredVersion().isEmpty());
        QVERIFY(QSettings().value("notShowRatePrompts").toBool());
    }
};

QTEST_MAIN(TestRateSheet)
#include "tst_gui_ratesheet.moc"
