/*
 * Checks when the editor asks about unsaved work and what each answer leads to. Before a test,
 * init() launches an editor and loads a photo; most tests then paint a stroke, ask to close, quit
 * or open another photo, and answer the sheet that comes up. The outcome is read from the
 * fixture's count of terminations, the window's visibility, the document's path and the painted
 * mask. The last tests look at the sheet itself: its texts in the chosen language, whether they
 * fit their labels, and their contrast in a grabbed image.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "paint/AKPaintView.h"
#include "screen/SaveChangesSheet.h"
#include "screen/ScreenComforts.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <cmath>

// Receives what the editor asks the desktop to open (the written file), so nothing opens.
class Swallow : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // Empty on purpose: being called is enough to keep the address from the desktop. It must stay
    // a slot, as it is registered by its name.
    void open(const QUrl &) {}
};

// The save-changes sheet before closing, quitting or opening another photo with an unexported
// mask, answered with real clicks.
class TestUnsaved : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // Lives as long as the test object, so photo files stay in place from one launch to the next.
    QTemporaryDir dir;
    Swallow swallow;

    // Asked from the fixture each time, as each test launches the editor anew and a stored pointer
    // would go stale.
    MainScreenVC *s() const { return f.screen(); }

    void paintAStroke()
    {
        AKPaintView *canvas = s()->paintView();
        // From a quarter of the width at half height to the middle, 50 pixels below the top edge.
        const QPoint from(canvas->width() / 4, canvas->height() / 2), to(canvas->width() / 2, 50);
        QTest::mouseMove(canvas, from);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // Eight moves make the stroke a drag and not a jump. Multiplying before dividing keeps
        // rounding from adding up, and at i = 8 the point is exactly the end.
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(canvas, from + (to - from) * i / 8);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        // The other tests rest on this: without unsaved work no sheet would come up.
        QVERIFY(s()->comforts()->hasUnsavedWork());
    }
    SaveChangesSheet *sheet()
    {
        SaveChangesSheet *found = nullptr;
        // QTRY_VERIFY leaves its function with a plain return, which a function returning a
        // pointer does not allow, so it is wrapped in a lambda. After a timeout the test counts as
        // failed and the result may be null.
        [&] { QTRY_VERIFY((found = s()->comforts()->saveChangesSheet()) && found->isVisible()); }();
        return found;
    }
    void closeWithTheButton()
    {
        QTest::mouseClick(part<IMGButton>(s(), "btnCloseWindow"), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QDesktopServices::setUrlHandler("file", &swallow, "open");
    }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("first.png"), {900, 600}, "PNG"));
        // Painting starts only after the photo has been taken in and shown.
        f.waitForIntakeRepaint();
    }
    void cleanup() { f.shutDown(); }

    void closingWithNothingPaintedAsksNothing()
    {
        closeWithTheButton();
        QTRY_COMPARE(f.terminations, 1);
        // No sheet may be left, or have held up the closing.
        QVERIFY(!s()->comforts()->saveChangesSheet());
    }

    void cancelKeepsTheWindowAndTheMask()
    {
        paintAStroke();
        // Kept to compare with the canvas after Cancel, pixel by pixel.
        const QImage mask = s()->paintView()->snapshot();
        closeWithTheButton();
        SaveChangesSheet *asked = sheet();
        QVERIFY(asked);
        QCOMPARE(asked->windowModality(), Qt::WindowModal);
        // The sheet's texts, from the language table.
        QCOMPARE(asked->lblSaveChangeHeader()->text(), QStringLiteral("Save Changes?"));
        QVERIFY(asked->lblSaveChangeMsg()->text().startsWith("Your edits have not been"));
        QCOMPARE(asked->btnDontSave()->text(), QStringLiteral("Don't Save"));
        QCOMPARE(asked->btnCancel()->text(), QStringLiteral("Cancel"));
        QCOMPARE(asked->btnSave()->text(), QStringLiteral("Save"));
        QTest::mouseClick(asked->btnCancel(), Qt::LeftButton);
        QTRY_VERIFY(!s()->comforts()->saveChangesSheet());
        QVERIFY(f.window()->isVisible());
        QCOMPARE(f.terminations, 0);
        QCOMPARE(s()->paintView()->snapshot(), mask);
        // Escape is Cancel too.
        closeWithTheButton();
        // sheet() waits for the new sheet, as the first one is gone after the click on Cancel.
        QTest::keyClick(sheet(), Qt::Key_Escape);
        QTRY_VERIFY(!s()->comforts()->saveChangesSheet());
        QVERIFY(f.window()->isVisible());
    }

    void dontSaveRunsTheClosingLogic()
    {
        paintAStroke();
        // File > Close, as the menu sends it.
        f.app->btnDeleteOnMenu->trigger();
        QTest::mouseClick(sheet()->btnDontSave(), Qt::LeftButton);
        QTRY_COMPARE(f.terminations, 1);
        QVERIFY(!f.window()->isVisible());
    }

    void saveExportsThenCloses()
    {
        paintAStroke();
        closeWithTheButton();
        QTest::mouseClick(sheet()->btnSave(), Qt::LeftButton);
        QFileDialog *panel = nullptr;
        QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("savePanel")) &&
                    panel->isVisible());
        // Cancelling the panel leaves everything as it was: a later export closes nothing.
        panel->reject();
        // The panel must be gone before the next request to close, which has to ask again from the
        // start.
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(f.window()->isVisible());

        closeWithTheButton();
        QTest::keyClick(sheet(), Qt::Key_Return); // Save is the default
        QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("savePanel")) &&
                    panel->isVisible());
        const QString target = dir.filePath("saved.png");
        // The index is looked up in the export's own list, so the test does not depend on the
        // order of the formats; the box must list them in that same order.
        panel->findChild<QComboBox *>("btnPopupFileFormat")
            ->setCurrentIndex(s()->exportFlow()->formats().indexOf("png"));
        panel->findChild<QLineEdit *>("fileNameEdit")->setText(target);
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and as the function is virtual the file dialog's own version still runs.
        static_cast<QDialog *>(panel)->accept();
        // The export has to finish before the editor closes, so the limit is a full minute.
        QTRY_COMPARE_WITH_TIMEOUT(f.terminations, 1, 60000);
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(!f.window()->isVisible());
    }

    void quittingAsksToo()
    {
        paintAStroke();
        f.app->btnQuitApp_->trigger();
        SaveChangesSheet *asked = sheet();
        QVERIFY(asked);
        // Quitting is held back for as long as the sheet is unanswered.
        QCOMPARE(f.terminations, 0);
        // A second request while the sheet is up waits for the same answer.
        f.app->btnQuitApp_->trigger();
        QTest::mouseClick(asked->btnDontSave(), Qt::LeftButton);
        QTRY_COMPARE(f.terminations, 1);
        // Lets a termination left over from the second request come through, so that the count
        // below would show it.
        QCoreApplication::processEvents();
        QCOMPARE(f.terminations, 1);
    }

    void anotherPhotoAsksFirst()
    {
        paintAStroke();
        const QString second = writeTestPhoto(dir.filePath("second.png"), {600, 600}, "PNG");
        s()->photoDraggedWithPath(second);
        QTest::mouseClick(sheet()->btnCancel(), Qt::LeftButton);
        QTRY_VERIFY(!s()->comforts()->saveChangesSheet());
        // After Cancel the first photo is still the document. Only names are compared, so the form
        // of the folder's path does not matter.
        QCOMPARE(QFileInfo(s()->document()->photoPath()).fileName(), QStringLiteral("first.png"));

        // The refused photo was not remembered as accepted: offering it again brings up the sheet
        // again.
        s()->photoDraggedWithPath(second);
        QTest::mouseClick(sheet()->btnDontSave(), Qt::LeftButton);
        QTRY_COMPARE(QFileInfo(s()->document()->photoPath()).fileName(),
                     QStringLiteral("second.png"));
        // The new photo starts with nothing unsaved, and the window stays.
        QVERIFY(!s()->comforts()->hasUnsavedWork());
        QVERIFY(f.window()->isVisible());
        QCOMPARE(f.terminations, 0);
    }

    // Relative luminance of a pixel, as contrast ratios take it.
    static double luminance(QRgb c)
    {
        // Turns an 8-bit channel into linear light between 0 and 1. For example, 128 gives 128 /
        // 255 = 0.502 and then ((0.502 + 0.055) / 1.055) ^ 2.4, about 0.216. The weights below add
        // up to 1, so white has luminance 1 and black 0.
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    }
    // The contrast between the lightest and darkest pixels the label shows on the sheet.
    static double contrastOn(QWidget *sheet, QLabel *label)
    {
        const QImage shot = sheet->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grabbed image is in device pixels while the label's place and size are in logical
        // ones, so both are scaled: at a ratio of 2, a label at x = 10 starts at pixel 20.
        const QRect area(label->mapTo(sheet, QPoint(0, 0)) * shot.devicePixelRatio(),
                         label->size() * shot.devicePixelRatio());
        // Starts with the limits the wrong way round, so that the first pixel sets both.
        double lo = 1.0, hi = 0.0;
        // bottom() and right() of a QRect are the last pixels inside it, hence the <=.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const double l = luminance(shot.pixel(x, y));
                lo = std::min(lo, l);
                hi = std::max(hi, l);
            }
        // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the highest value possible; a label
        // of one even colour gives 1.
        return (hi + 0.05) / (lo + 0.05);
    }
    static bool fits(QLabel *label)
    {
        const QRect area = label->contentsRect();
        // The height tells whether the wrapped lines fit. The width has to be checked too, because
        // a single word longer than the line is not broken and would stick out at the side.
        return label->heightForWidth(area.width()) <= area.height() &&
               label->fontMetrics().boundingRect(area, Qt::TextWordWrap, label->text()).width() <=
                   area.width();
    }

    void sheetReadsInEveryLanguage_data()
    {
        QTest::addColumn<int>("language"); // the language menu's item
        QTest::addColumn<bool>("opening");
        // One row for each of the five languages in the menu, with the message for opening; the
        // closing message is checked in language 0 alone.
        for (int i = 0; i < 5; ++i)
            QTest::addRow("opening, language %d", i) << i << true;
        QTest::addRow("closing") << 0 << false;
    }
    void sheetReadsInEveryLanguage()
    {
        QFETCH(int, language);
        QFETCH(bool, opening);
        // Set before the sheet is asked for, so that it is built with the texts of this language.
        f.app->btnSetLanguageAction(f.app->languageActions().at(language));
        paintAStroke();
        if (opening)
            s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("next.png"), {600, 600}, "PNG"));
        else
            closeWithTheButton();
        SaveChangesSheet *asked = sheet();
        QVERIFY(asked);
        // The sheet has to be laid out before its labels are measured and grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(asked));
        QLabel *header = asked->lblSaveChangeHeader(), *message = asked->lblSaveChangeMsg();
        QCOMPARE(message->text(), s()->localizedText(opening ? "ALERT_SAVE_CHANGES_OPEN_MSG"
                                                             : "ALERT_SAVE_CHANGES_MSG"));
        QVERIFY2(fits(header), qPrintable(header->text()));
        QVERIFY2(fits(message), qPrintable(message->text()));
        for (QLabel *label : {header, message}) {
            const double contrast = contrastOn(asked, label);
            // 4.5 to 1 is the usual lower limit for normal text in the web accessibility
            // guidelines.
            QVERIFY2(contrast >= 4.5,
                     qPrintable(QStringLiteral("%1: %2:1").arg(label->text()).arg(contrast)));
        }
        QTest::mouseClick(asked->btnCancel(), Qt::LeftButton);
        // Back to language 0, as other tests here compare English texts and init() sets no
        // language.
        f.app->btnSetLanguageAction(f.app->languageActions().at(0));
    }

    void sheetSpeaksTheChosenLanguage()
    {
        paintAStroke();
        // Position 2 is German, as the texts compared below show.
        QAction *german = f.app->languageActions().at(2);
        f.app->btnSetLanguageAction(german);
        closeWithTheButton();
        SaveChangesSheet *asked = sheet();
        QCOMPARE(asked->lblSaveChangeHeader()->text(), QStringLiteral("Änderungen speichern?"));
        QCOMPARE(asked->btnDontSave()->text(), QStringLiteral("Nicht speichern"));
        QTest::mouseClick(asked->btnCancel(), Qt::LeftButton);
        f.app->btnSetLanguageAction(f.app->languageActions().at(0));
    }
};

// Makes the main function with a QApplication, which the widgets need. The include after it brings
// in the moc code for the Q_OBJECT classes defined in this source file.
QTEST_MAIN(TestUnsaved)
#include "tst_gui_unsaved.moc"
