/*
 * Exercises the rate prompt and its sheet on a plain widget, without launching the application.
 * Each test gets a new window and a new prompt, with prompts allowed and the settings emptied. The
 * prompt decides whether to create a sheet, the test answers it, and the result is read from three
 * places: the recorded addresses, the stored settings, and whether asking again brings another
 * sheet.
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
    // Replaced for each test, because a prompt remembers that it has already asked; a shared one
    // would stay silent after the first sheet.
    std::unique_ptr<RateUsPrompt> prompt;
    RecordingOpener desktop;
    const QUrl ownPage{"appstream:org.brushveil.BrushVeil"};

    // Asks for the sheet and returns null if the prompt holds it back. Only an existing sheet is
    // waited for, so a refusal causes no delay here.
    RateUsSheet *showSheet()
    {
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
        // Texts come back as their keys, so the labels can be checked without a translation; only
        // the link error has a real text, with %@ for the address.
        prompt = std::make_unique<RateUsPrompt>(desktop.opener(), ownPage, [](const QString &key) {
            return key == "ERROR_LINK_NOT_OPENED" ? QString("Not opened: %@") : key;
        });
    }
    void cleanup()
    {
        // Taken down in the reverse order of init, the prompt before the window its sheet belongs
        // to.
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

    // Whatever the answer, the sheet does not come again while this version runs; the next
    // version asks again unless the prompts were turned off.
    void answers_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<bool>("nextVersionAsks");
        QTest::newRow("NO") << false << true << false << true;
        QTest::newRow("YES, the page opened") << true << true << false << true;
        QTest::newRow("YES, nothing opened") << true << false << false << true;
        QTest::newRow("NO, don't remind me") << false << true << true << false;
    }
    // Each row asks three times: once to answer, once more with the same version, and once with a
    // raised version.
    void answers()
    {
        QFETCH(bool, yes);
        QFETCH(bool, opens);
        QFETCH(bool, dontAsk);
        QFETCH(bool, nextVersionAsks);
        desktop.succeeds = opens;
        RateUsSheet *sheet = showSheet();
        QVERIFY(sheet);
        sheet->btnCheckDontAsk->setChecked(dontAsk);
        QTest::mouseClick(yes ? sheet->btnYesOnRateus : sheet->btnNoOnRateus, Qt::LeftButton);
        QTRY_VERIFY(!prompt->winRateUs());
        QCOMPARE(desktop.opened, yes ? QList<QUrl>{ownPage} : QList<QUrl>{});
        // Here only a Yes that opened the page stores the version. A No leaves the entry empty,
        // unlike in the launch alert.
        QCOMPARE(answeredVersion(), yes && opens ? QCoreApplication::applicationVersion() : "");
        if (yes && !opens) {
            QMessageBox *box = nullptr;
            QTRY_VERIFY((box = window->findChild<QMessageBox *>("linkNotOpenedAlert")) &&
                        box->isVisible());
            QCOMPARE(box->text(), QString("Not opened: appstream:org.brushveil.BrushVeil"));
            box->close();
        }
        // After a No or a failed Yes no version is stored, so the refusal has to come from what
        // the prompt itself remembers.
        prompt->showAlertForRateApp(window.get());
        QVERIFY(!prompt->winRateUs());

        const QString running = QCoreApplication::applicationVersion();
        // Adding ".1" is enough to count as another version, since nothing stored or remembered
        // matches it.
        QCoreApplication::setApplicationVersion(running + ".1");
        prompt->showAlertForRateApp(window.get());
        const bool asked = prompt->winRateUs() != nullptr;
        if (asked)
            prompt->winRateUs()->close();
        // Put back before the comparison, because a failing QCOMPARE leaves the function at once
        // and the later tests would run with the raised version.
        QCoreApplication::setApplicationVersion(running);
        QCOMPARE(asked, nextVersionAsks);
    }

    // Return and Escape decline: Yes is never the default, so only a deliberate choice opens
    // the store page.
    void keysDecline_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void keysDecline()
    {
        QFETCH(int, key);
        RateUsSheet *sheet = showSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->btnYesOnRateus->isDefault());
        // To the control that has the focus in the sheet, from which the dialog takes it.
        QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : static_cast<QWidget *>(sheet),
                        Qt::Key(key));
        QTRY_VERIFY(!prompt->winRateUs());
        QVERIFY(desktop.opened.isEmpty());
        QVERIFY(answeredVersion().isEmpty());
    }

    void declinedLaunchAlertOrTestRunStopsTheSheet()
    {
        // Same entry the launch alert writes when it is answered, so an answer given there keeps
        // the sheet away too.
        QSettings().setValue("appVersion", QCoreApplication::applicationVersion());
        prompt->showAlertForRateApp(window.get());
        QVERIFY(!prompt->winRateUs());
        // Removed so that the first reason can't hide the second: now the missing permission
        // during a test run has to stop the sheet.
        QSettings().remove("appVersion");
        PromptPolicy::setPromptsAllowed(std::nullopt);
        prompt->showAlertForRateApp(window.get());
        QVERIFY(!prompt->winRateUs());
    }

    void rateButtonOpensThePageAndChangesNoPreference()
    {
        QPushButton button(window.get());
        // Turning the prompts off silences the questions, not the button: a direct click must
        // still open the page and leave the opt-out as it is.
        QSettings().setValue("notShowRatePrompts", true);
        prompt->btnRateMeTapped(&button);
        QCOMPARE(desktop.opened, QList<QUrl>{ownPage});
        QVERIFY(answeredVersion().isEmpty());
        QVERIFY(QSettings().value("notShowRatePrompts").toBool());
    }
};

QTEST_MAIN(TestRateSheet)
#include "tst_gui_ratesheet.moc"
