/*
 * Drives the export through the editor's window with Qt Test: a photo is dropped in, a region may
 * be painted, the save panel is accepted, and the checks read the written file, the window's
 * messages and the record of which desktop program was handed the file. One fixture is launched
 * before each test and shut down after it, while the temporary folder lasts for the whole class.
 * Most tests put a signal spy on exportCompleted before they accept the panel and then wait on it,
 * because the rendering ends some time after the click. Two small helpers turn a written picture
 * into a map of black pixels and collect the warnings logged while an export runs.
 */
#include "EditorFixture.h"
#include "ImmutableFlag.h"
#include "LockedFolder.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "engage/PromptPolicy.h"
#include "engage/RatePrompt.h"
#include "engage/RateUsSheet.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageLimits.h"
#include "l10n/LocalizedFormat.h"
#include "paint/AKPaintView.h"
#include "screen/ExportProgressView.h"
#include "screen/PhotoSummary.h"
#include "screen/PreviewController.h"
#include "screen/SettingsPanel.h"
#include "support/ExportSteps.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cmath>

using namespace ExportSteps;

// Before the application object, which makes GLib read the XDG folders.
static const bool desktopReady = setUpDesktop();

// Which pixels of a written file are painted over (darkened to black by the vignette).
struct Mask
{
    // maskOf() tallies count while it fills on, so it equals the number of set entries there.
    int width = 0, height = 0, count = 0;
    // One entry per pixel, row after row: with a width of 1800, pixel (5, 2) is entry 2 * 1800 + 5
    // = 3605.
    std::vector<bool> on;
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && on[std::size_t(y) * width + x];
    }
    bool within(const Mask &other) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) && !other.at(x, y))
                    return false;
        return true;
    }
    // Square neighbourhoods; separable passes keep it fast on full-size photos.
    Mask grown(int r, bool dilate) const
    {
        Mask rows = *this, out = *this;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool v = !dilate;
                for (int d = -r; d <= r; ++d) {
                    const bool p = (x + d < 0 || x + d >= width) ? !dilate : at(x + d, y);
                    v = dilate ? (v || p) : (v && p);
                }
                rows.on[std::size_t(y) * width + x] = v;
            }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool v = !dilate;
                for (int d = -r; d <= r; ++d) {
                    const bool p = (y + d < 0 || y + d >= height) ? !dilate : rows.at(x, y + d);
                    v = dilate ? (v || p) : (v && p);
                }
                out.on[std::size_t(y) * width + x] = v;
            }
        return out;
    }
    Mask eroded(int r) const { return grown(r, false); }
    Mask dilated(int r) const { return grown(r, true); }
};

// What the program would print on standard error while it lives: warnings and worse (it drops
// the diagnostic lines, info and debug, unless asked for them). The export's threads say theirs
// too.
class ErrorLines
{
public:
    // Only one instance may live at a time: the current object and the earlier handler are kept in
    // static members, so a second instance would overwrite the first one's.
    ErrorLines()
    {
        // The pointer is set before the handler goes in, so that record() finds an object to fill
        // from the first message on.
        s_current = this;
        s_previous = qInstallMessageHandler(&ErrorLines::record);
    }
    ~ErrorLines()
    {
        // The earlier handler goes back in before the pointer is cleared, so new messages stop
        // coming to record() first.
        qInstallMessageHandler(s_previous);
        s_current = nullptr;
    }
    // Returns a copy made under the lock, because a thread of the export may be adding a line
    // while the test reads them.
    QStringList lines() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    // Qt takes a plain function as its message handler, so this is static and reaches the list
    // through s_current. Whatever is neither debug nor info counts: warnings, critical and fatal
    // messages.
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && s_current) {
            const QMutexLocker lock(&s_current->m_mutex);
            s_current->m_lines << message;
        }
        // The message goes on to the earlier handler, so the test log still shows it. The lock was
        // released with the block above and is not held during that call.
        s_previous(type, context, message);
    }
    static inline ErrorLines *s_current = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    // Mutable, because lines() is const and still has to lock it.
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Builds the map by brightness alone, so it shows the painted region only when the vignette has
// turned that region black. Dark pixels of the photo itself would count as painted too.
static Mask maskOf(const QImage &written)
{
    const QImage image = written.convertToFormat(QImage::Format_RGB32);
    Mask m;
    m.width = image.width();
    m.height = image.height();
    // The height is multiplied as std::size_t, so the product cannot overflow an int. All entries
    // start as false.
    m.on.resize(std::size_t(m.width) * m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const QRgb p = image.pixel(x, y);
            // The three channels together must stay below 120, an average under 40: (30, 30, 30)
            // sums to 90 and is painted, (40, 40, 40) sums to 120 and is not, while (100, 10, 5)
            // sums to 115 and is.
            const bool painted = qRed(p) + qGreen(p) + qBlue(p) < 3 * 40;
            m.on[std::size_t(y) * m.width + x] = painted;
            m.count += painted;
        }
    return m;
}

// Qt Test runs the private slots as tests, and a slot named like another with _data appended
// supplies that test's rows. init() and cleanup() run around each row, so every row starts with a
// fresh window and no stored settings.
class TestExport : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // Shared by all tests and rows and not emptied between them. A target left by an earlier test
    // would bring up the replace question, so each export here needs a file name of its own.
    QTemporaryDir dir;

    // Asked for anew at each use, because the fixture is launched again for each test, and once
    // more in the middle of writtenFileOpensOnlyWhenAsked().
    MainScreenVC *s() const { return f.screen(); }

    // Exports to a PNG through the panel and returns what was written.
    QImage exportToPng(const QString &target)
    {
        // A failed export gives a null image. Its size matches no expected size, so a caller
        // notices by comparing sizes or by isNull().
        return exportThroughPanel(f, target, "png") ? QImage(target) : QImage();
    }

    // QVERIFY returns from this helper only: a stroke that fails marks the test as failed, but the
    // calling test goes on with its next line.
    void stroke(QPoint from, QPoint to) { QVERIFY(ExportSteps::stroke(f, from, to)); }

    // Expected messages are looked up by key, so the checks compare with the string the
    // application itself holds for that key rather than with a copy of the wording.
    QString text(const char *key) const { return f.app->getLocalizedStringForKey(key); }

    // Opens the item's menu with a click in the menu bar, moves onto the item and picks it.
    void chooseFromMenu(QAction *item)
    {
        // The action must have been created with its menu as QObject parent. With any other parent
        // the cast gives null and the next use of menu crashes.
        auto *menu = qobject_cast<QMenu *>(item->parent());
        QMenuBar *bar = f.app->mainMenu();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        const QRect at = menu->actionGeometry(item);
        // Two moves to different points make the pointer travel within the item. Return then
        // triggers whichever item is active, which is why the active action is checked before the
        // key is sent.
        QTest::mouseMove(menu, at.topLeft() + QPoint(2, 2));
        QTest::mouseMove(menu, at.center());
        QTRY_COMPARE(menu->activeAction(), item);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    // The window-modal message open over the window now, of this object name when given.
    QMessageBox *visibleMessage(const char *name = nullptr)
    {
        // Polls for up to 10 seconds, which also lets the event loop open the box. The result of
        // the wait is dropped because box tells the same: it stays null when nothing appeared, so
        // callers check it. Without a name any visible message matches, and of several the last
        // one found is returned.
        QMessageBox *box = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QMessageBox *b : f.window()->findChildren<QMessageBox *>()) {
                    if (b->isVisible() && (!name || b->objectName() == QLatin1String(name)))
                        box = b;
                }
                return box != nullptr;
            },
            10000);
        return box;
    }

    // Sets the value and its label from code. The tests then tell the editor themselves: they call
    // the settingsController() method for a brush slider, or emit one settings signal after a
    // group of effect sliders.
    void setSlider(SliderTable::Slider id, float value)
    {
        s()->settingsPanel()->slider(id)->setValue(value);
        s()->settingsPanel()->showValue(id);
    }

    // ExifTool's output for `arguments`, trimmed.
    static QString exifTool(const QStringList &arguments)
    {
        // Callers check first that the tool is installed and skip the test otherwise. The exit
        // code is not looked at, so after writing a tag they read it back before relying on it.
        QProcess tool;
        tool.start(QStandardPaths::findExecutable("exiftool"), arguments);
        tool.waitForFinished(30000);
        // The tool ends a value with a line break, which trimming removes, so "Tester" can be
        // compared exactly. A tag that is absent gives an empty string.
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        // setUpDesktop() ran while the statics were initialised, where no test could report a
        // failure, so its result is checked here.
        QVERIFY(desktopReady);
        // The name of this program's own desktop entry. The JPEG row of
        // writtenFileOpensOrTheWindowSaysWhere() depends on this program being the default for
        // that type.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.brushveil.BrushVeil"));
    }
    void init()
    {
        // The record of programs run is emptied before the launch, so desktop().ran() speaks of
        // the current test only.
        desktop().clearRecords();
        f.launch();
    }
    void cleanup()
    {
        f.shutDown();
        // Qt Test calls cleanup() after a failed test too, so the override that
        // rateSheetFollowsTheFirstExportOnly() sets cannot leak into the next one.
        PromptPolicy::setPromptsAllowed(std::nullopt);
        // Cleared after the shutdown, so settings stored while the window closes go as well.
        QSettings().clear();
    }

    // The base order is jpeg, tiff, bmp, gif, png. The source's own format moves to the front and
    // the others keep their order: "gif" gives gif, jpeg, tiff, bmp, png. Letter case does not
    // matter, and a "JPG" source puts "jpg" in place of "jpeg".
    void formatOrder_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("firstTitle");
        QTest::newRow("JPG") << "JPG" << QStringList{"jpg", "tiff", "bmp", "gif", "png"}
                             << "JPEG (*.jpg)";
        QTest::newRow("png") << "png" << QStringList{"png", "jpeg", "tiff", "bmp", "gif"}
                             << "PNG (*.png)";
        QTest::newRow("TIFF") << "TIFF" << QStringList{"tiff", "jpeg", "bmp", "gif", "png"}
                              << "Tiff (*.tiff)";
        QTest::newRow("gif") << "gif" << QStringList{"gif", "jpeg", "tiff", "bmp", "png"}
                             << "GIF (*.gif)";
        QTest::newRow("bmp") << "bmp" << QStringList{"bmp", "jpeg", "tiff", "gif", "png"}
                             << "BMP (*.bmp)";
        // "tif" is not among the five names, so nothing moves to the front and JPEG stays first.
        QTest::newRow("three-letter tif")
            << "tif" << QStringList{"jpeg", "tiff", "bmp", "gif", "png"} << "JPEG (*.jpg)";
    }
    void formatOrder()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, extensions);
        QFETCH(QString, firstTitle);
        const ExportFormats formats = ExportFormats::forSourceExtension(extension);
        QCOMPARE(formats.extensions, extensions);
        QCOMPARE(formats.titles.first(), firstTitle);
        QCOMPARE(formats.titles.size(), 5);
    }

    void jpgSourceOpensWithQualityShown()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("IMG_0042.JPG"), {320, 240}, "JPEG"));
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        QCOMPARE(panel->windowModality(), Qt::WindowModal);
        auto *popup = panel->findChild<QComboBox *>("btnPopupFileFormat");
        QCOMPARE(popup->currentText(), QString("JPEG (*.jpg)"));
        // isVisibleTo() tells whether the widget would show when the panel does, so the answer
        // does not depend on the panel having been mapped on the screen yet.
        QVERIFY(panel->findChild<QWidget *>("viewExportQuality")->isVisibleTo(panel));
        // The photo's name ends in ".JPG" and the format keeps those three letters in lower case,
        // "jpg" and not "jpeg".
        QCOMPARE(s()->exportFlow()->formats().first(), QString("jpg"));
        panel->reject();
    }

    void pngSourceHidesQualityUntilJpegIsChosen()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("shot.png"), {320, 240}, "PNG"));
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        auto *popup = panel->findChild<QComboBox *>("btnPopupFileFormat");
        QWidget *quality = panel->findChild<QWidget *>("viewExportQuality");
        QCOMPARE(popup->currentText(), QString("PNG (*.png)"));
        QVERIFY(!quality->isVisibleTo(panel));
        // Entry 1 is JPEG here, since a PNG source gives the order png, jpeg, tiff, bmp, gif. The
        // panel's default suffix must follow the choice, or a name typed without an extension
        // would get the old one.
        popup->setCurrentIndex(1);
        QVERIFY(quality->isVisibleTo(panel));
        QCOMPARE(panel->defaultSuffix(), QString("jpeg"));
        panel->reject();
    }

    void exportWritesTheFileAndSaysWhere()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("source.jpg"), {640, 480}, "JPEG"));
        f.waitForIntakeRepaint();
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        const QString target = dir.filePath("result.png");
        // Record what the window shows at each stage of the rendering.
        QStringList stages;
        QList<bool> exportEnabled;
        QImage buttonWhileBusy;
        // Connected before the panel is accepted, so that the first stage is not missed. The
        // lambda fills lists that live in this test, and it runs during done.wait() below.
        connect(s()->exportController(), &ExportController::stageChanged, this, [&] {
            stages << s()->exportProgressView()->text();
            exportEnabled << part<IMGButton>(s(), "btnExport")->isEnabled();
            // Only the first stage's picture is kept: one look at the button while it is off is
            // enough to compare with its idle look.
            if (buttonWhileBusy.isNull())
                buttonWhileBusy = part<IMGButton>(s(), "btnExport")->grab().toImage();
        });
        // Taken before the export starts, as the reference for the button's look while busy.
        const QImage buttonIdle = part<IMGButton>(s(), "btnExport")->grab().toImage();
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        askToOpenAfterSaving(panel);
        acceptSavePanel(s(), panel, target, "png");
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(QImage(target).size(), QSize(640, 480));
        // Compares the whole list, so the four stages must each be announced once and in this
        // order.
        QCOMPARE(stages,
                 QStringList({text("EXPORT_STAGE_READING"), text("EXPORT_STAGE_BLURRING"),
                              text("EXPORT_STAGE_BLENDING"), text("EXPORT_STAGE_WRITING")}));
        // The export and share buttons are off, and look it, while the rendering runs.
        QVERIFY(!exportEnabled.contains(true));
        QVERIFY(buttonWhileBusy != buttonIdle);
        QVERIFY(part<IMGButton>(s(), "btnExport")->isEnabled() &&
                part<IMGButton>(s(), "btnShareService")->isEnabled());
        // Then the window says where the file went, the file opens in the default application
        // for PNG (as asked in the panel), and its folder in the file manager on request.
        ExportProgressView *status = s()->exportProgressView();
        QVERIFY(status->isVisible());
        QVERIFY(status->text().contains(QDir::toNativeSeparators(target)));
        // Another program is started here, which takes a moment, so its record is polled for
        // rather than read at once.
        QTRY_VERIFY(desktop().ran("painter"));
        QCOMPARE(desktop().handedFile("painter"), target);
        QTest::mouseClick(status->showInFolderButton(), Qt::LeftButton);
        QTRY_VERIFY(desktop().ran("files"));
        // The file manager is handed the folder, not the file.
        QCOMPARE(desktop().handedFile("files"), dir.path());
        QVERIFY(!s()->isRunningAlgorithm());
        // Written as it was made: no full-size copy stays with the editor.
        QVERIFY(s()->document()->lastExport().isNull());
    }

    void theExportWritesThePhotoAsTakenInNotTheFileAsItIsNow()
    {
        const QString source = wavePhoto(dir.filePath("changing.png"), {640, 480});
        s()->photoDraggedWithPath(source);
        f.waitForIntakeRepaint();
        stroke(QPoint(60, 60), QPoint(300, 200));
        // The file changes on disk after the intake: the export works from the one reading
        // the screen holds, so it writes the photo the user edited.
        QImage other(320, 200, QImage::Format_RGB32);
        // White all over and of another size, so any trace of the new content in the export can be
        // recognised.
        other.fill(Qt::white);
        QVERIFY(other.save(source, "PNG"));
        const QImage written = exportToPng(dir.filePath("as-taken.png"));
        QCOMPARE(written.size(), QSize(640, 480));
        // The size alone would also fit if the new file had been scaled up to 640 × 480. In that
        // case this pixel would be white.
        QVERIFY(written.pixel(600, 450) != qRgb(255, 255, 255));
    }

    // The written file opens where the desktop opens its type, never in this program (which
    // JPEG's default here is); where nothing opens it, the window says where it is.
    void writtenFileOpensOrTheWindowSaysWhere_data()
    {
        // The opener is the name under which the test desktop records a program. An empty one
        // means that no program opens the type and the window has to say where the file is.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("opener");
        QTest::newRow("PNG: its default") << "out.png"
                                          << "png"
                                          << "painter";
        QTest::newRow("JPEG: default is this program") << "out.jpg"
                                                       << "jpeg"
                                                       << "viewer";
        QTest::newRow("BMP: nothing opens it") << "out.bmp"
                                               << "bmp" << QString();
    }
    void writtenFileOpensOrTheWindowSaysWhere()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, opener);
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("opened.png"), {160, 120}, "PNG"));
        const QString target = dir.filePath(name);
        // The last argument ticks the panel's box for opening the file. Without it nothing would
        // be opened and none of the rows could tell the cases apart.
        QVERIFY(exportThroughPanel(f, target, format.toLatin1().constData(), true));
        ExportProgressView *status = s()->exportProgressView();
        if (opener.isEmpty()) {
            const QString expected = LocalizedFormat::format(
                text("EXPORT_SAVED_NO_VIEWER"),
                {QDir::toNativeSeparators(target), QDir::toNativeSeparators(dir.path())});
            // Polled, because the message about the missing viewer may replace the first one only
            // after the export has completed.
            QTRY_COMPARE(status->text(), expected);
            QVERIFY(status->showInFolderButton()->isVisible());
        } else {
            QTRY_VERIFY(desktop().ran(opener));
            QCOMPARE(desktop().handedFile(opener), target);
        }
        QVERIFY(!desktop().ran("us"));
    }

    // The written file opens only when the user asked for it in the panel: off at first, kept
    // when the panel is accepted (also for the next run), unchanged by a cancelled panel.
    void writtenFileOpensOnlyWhenAsked()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("asked.png"), {160, 120}, "PNG"));
        // Gives null for a missing panel as well as for a missing box, so one QVERIFY on the
        // result covers both.
        const auto openBox = [](QFileDialog *panel) {
            return panel ? panel->findChild<QCheckBox *>("chkOpenAfterSaving") : nullptr;
        };
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(openBox(panel));
        QCOMPARE(openBox(panel)->text(), text("OPEN_AFTER_SAVING"));
        QVERIFY(!openBox(panel)->isChecked());
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, dir.filePath("asked-quiet.png"), "png");
        QVERIFY(done.wait(20000) && done.first().first().toBool());
        // The flow decides at the export's end whether the file opens: nothing is pending.
        QVERIFY(!s()->exportFlow()->opensWrittenFileSoon());
        QVERIFY(!desktop().ran("painter"));

        panel = openSavePanel(f);
        QVERIFY(openBox(panel));
        askToOpenAfterSaving(panel);
        QVERIFY(openBox(panel)->isChecked());
        static_cast<QDialog *>(panel)->reject();
        // The box was ticked in the panel just cancelled. A new panel must show it unticked again,
        // since only an accepted panel stores the choice.
        panel = openSavePanel(f);
        QVERIFY(openBox(panel) && !openBox(panel)->isChecked());
        askToOpenAfterSaving(panel);
        const QString target = dir.filePath("asked-open.png");
        // Emptied so that done.first() below is the second export's result and not the first
        // one's.
        done.clear();
        acceptSavePanel(s(), panel, target, "png");
        QVERIFY(done.wait(20000) && done.first().first().toBool());
        // True between the end of the export and the start of the program. It has to be read
        // before the next line lets the event loop run, and it is false again once the file has
        // been handed over.
        QVERIFY(s()->exportFlow()->opensWrittenFileSoon());
        QTRY_VERIFY_WITH_TIMEOUT(desktop().ran("painter"), 20000);
        QVERIFY(!s()->exportFlow()->opensWrittenFileSoon());
        QCOMPARE(desktop().handedFile("painter"), target);

        f.shutDown();
        // Set around this one launch only: the second run has to find the choice of the first,
        // while later launches go back to starting without it.
        f.keepRemembered = true;
        f.launch();
        f.keepRemembered = false;
        s()->photoDraggedWithPath(dir.filePath("asked.png"));
        panel = openSavePanel(f);
        QVERIFY(openBox(panel) && openBox(panel)->isChecked());
        static_cast<QDialog *>(panel)->reject();
    }

    // The information bar names the photo's pixels and its file's size, and follows the file
    // when an export replaces it.
    void infoBarShowsThePixelsAndTheFileAsItIsNow()
    {
        const QString photo = wavePhoto(dir.filePath("summary.png"), {640, 480});
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        auto *summary = part<QLabel>(s(), "txtPhotoSize");
        QVERIFY(summary && summary->isVisible());
        // A lambda, because the file's size is read at each call: once for the photo as made and
        // once after the export has replaced it.
        const auto expected = [&] {
            return LocalizedFormat::format(
                text("PHOTO_SUMMARY"),
                {"640", "480",
                 PhotoSummary::fileSize(QFileInfo(photo).size(),
                                        [this](const char *key) { return text(key); })});
        };
        QCOMPARE(summary->text(), expected());
        QVERIFY(summary->text().startsWith("640 × 480 pixels"));

        stroke(QPoint(40, 40), QPoint(400, 300));
        f.waitForPreviewIdle();
        const qint64 before = QFileInfo(photo).size();
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, photo, "png");
        // The target is the photo being edited, so the confirmation for replacing the original
        // comes up, and the export starts only after Replace.
        QMessageBox *box = visibleMessage("replaceOriginalConfirmation");
        QVERIFY(box);
        QTest::mouseClick(box->findChild<QPushButton *>("btnReplace"), Qt::LeftButton);
        QVERIFY(done.wait(20000) && done.first().first().toBool());
        // Without a change in the file's size the comparison below would pass even if the label
        // had never been updated.
        QVERIFY(QFileInfo(photo).size() != before);
        // Read without waiting: the label has to be up to date by the time exportCompleted has
        // been received.
        QCOMPARE(summary->text(), expected());
    }

    // A name whose extension names no format gets the chosen format's, and the window names
    // the file that was written.
    void nameWithoutAFormatGetsTheChosenOne()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("trip.jpg"), {160, 120}, "JPEG"));
        QVERIFY(exportThroughPanel(f, dir.filePath("holiday.2024"), "png"));
        // ".2024" looks like an extension but names no format, so ".png" is added after it and
        // does not take its place.
        const QString written = dir.filePath("holiday.2024.png");
        // The first bytes of the file show that it is a PNG, whatever its name says.
        QCOMPARE(magicOf(written), QByteArray("\x89PNG"));
        QVERIFY(!QFileInfo::exists(dir.filePath("holiday.2024")));
        QVERIFY(s()->exportProgressView()->text().contains(QDir::toNativeSeparators(written)));
        QCOMPARE(s()->exportProgressView()->savedPath(), written);
    }

    // Replacing a file asks first, naming it; the photo being edited, or a name that differs
    // from an existing one only by letter case (one file on a memory card), has a confirmation
    // of its own. Return keeps the file; Replace writes.
    void replacingAFileIsConfirmed_data()
    {
        // "typed" goes into the panel, "written" is the resulting name once the format's extension
        // has been added, and "replaced" is the file already there. The last two differ when only
        // the letter case does.
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("existing"); // another file already in the folder, if any
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("replaced"); // the file the confirmation names
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("the photo itself") << "IMG_0001.png" << QString() << "IMG_0001.png"
                                          << "png"
                                          << "IMG_0001.png"
                                          << "IMG_0001.png"
                                          << "replaceOriginalConfirmation"
                                          << "CONFIRM_REPLACE_ORIGINAL_TITLE"
                                          << "CONFIRM_REPLACE_ORIGINAL_MSG";
        // "IMG_0002" typed with the format jpg becomes "IMG_0002.jpg". That differs from the photo
        // "IMG_0002.JPG" in letter case only, so it counts as replacing the original, with a
        // message of its own that names both files.
        QTest::newRow("the photo in other letters") << "IMG_0002.JPG" << QString() << "IMG_0002"
                                                    << "jpg"
                                                    << "IMG_0002.jpg"
                                                    << "IMG_0002.JPG"
                                                    << "replaceOriginalConfirmation"
                                                    << "CONFIRM_REPLACE_ORIGINAL_TITLE"
                                                    << "CONFIRM_REPLACE_CASE_ORIGINAL_MSG";
        // The same clash of letter case, but with a file that is not the photo, so the general
        // confirmation appears with its case wording.
        QTest::newRow("another file in other letters") << "photo.png"
                                                       << "Other.PNG"
                                                       << "other.png"
                                                       << "png"
                                                       << "other.png"
                                                       << "Other.PNG"
                                                       << "replaceConfirmation"
                                                       << "CONFIRM_REPLACE_CASE_TITLE"
                                                       << "CONFIRM_REPLACE_CASE_MSG";
        QTest::newRow("another file of that name") << "photo.png"
                                                   << "other.png"
                                                   << "other.png"
                                                   << "png"
                                                   << "other.png"
                                                   << "other.png"
                                                   << "replaceConfirmation"
                                                   << "CONFIRM_REPLACE_TITLE"
                                                   << "CONFIRM_REPLACE_MSG";
    }
    void replacingAFileIsConfirmed()
    {
        QFETCH(QString, photo);
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(QString, format);
        QFETCH(QString, written);
        QFETCH(QString, replaced);
        QFETCH(QString, boxName);
        QFETCH(QString, titleKey);
        QFETCH(QString, messageKey);
        // Each row has a folder of its own, since several use the same names and a leftover file
        // would change which question is asked.
        QTemporaryDir folder;
        const QString photoPath = writeTestPhoto(folder.filePath(photo), {200, 150},
                                                 photo.endsWith("png") ? "PNG" : "JPEG");
        // Read before any export, because in the first row the export overwrites this very file.
        const QImage pristine(photoPath);
        // The other file is a copy of the photo. If the export left it as it was, the comparison
        // at the end would find the pristine pixels and fail.
        if (!existing.isEmpty())
            QVERIFY(QFile::copy(photoPath, folder.filePath(existing)));
        s()->photoDraggedWithPath(photoPath);
        f.waitForIntakeRepaint();
        stroke(QPoint(30, 30), QPoint(150, 90));
        f.waitForPreviewIdle();
        // Placed once the preview is idle, so any state change recorded from here on comes from
        // the save panel's flow.
        QSignalSpy states(s()->exportController(), &ExportController::stateChanged);

        // Declines first and then agrees, in the same window. The second round also shows that a
        // declined question leaves the flow ready for another export.
        for (bool replace : {false, true}) {
            QFileDialog *panel = openSavePanel(f);
            QVERIFY(panel);
            // Told once the question is answered: whether an export starts.
            QSignalSpy answered(s(), &MainScreenVC::savePanelFinished);
            acceptSavePanel(s(), panel, folder.filePath(typed), format.toLatin1().constData());
            QMessageBox *box = visibleMessage(boxName.toLatin1().constData());
            QVERIFY(box);
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            QCOMPARE(box->text(), text(titleKey.toLatin1().constData()));
            // The file being replaced comes first and the one to be written second, which matters
            // where the two differ in letter case.
            QCOMPARE(box->informativeText(),
                     LocalizedFormat::format(text(messageKey.toLatin1().constData()),
                                             {replaced, written}));
            if (!replace) {
                // The default answer keeps the file: nothing is rendered or written.
                QVERIFY(answered.isEmpty());
                QTest::keyClick(box, Qt::Key_Return);
                QTRY_VERIFY(!box->isVisible());
                // No state change at all means that the export did not even begin. This holds in
                // the first round only, so the check must stay inside this branch.
                QVERIFY(states.isEmpty());
                QCOMPARE(answered.size(), 1);
                QCOMPARE(answered.first().first().toBool(), false);
                continue;
            }
            QSignalSpy done(s(), &MainScreenVC::exportCompleted);
            QTest::mouseClick(box->findChild<QPushButton *>("btnReplace"), Qt::LeftButton);
            QVERIFY(done.wait(20000));
            QVERIFY(done.first().first().toBool());
            // The spy is created anew in each round, so the count of one stands for this panel
            // alone.
            QCOMPARE(answered.size(), 1);
            QCOMPARE(answered.first().first().toBool(), true);
        }
        QCOMPARE(s()->exportProgressView()->savedPath(), folder.filePath(written));
        // What was written is the rendering with its stroke, not the photo as it was.
        QCOMPARE(QImage(folder.filePath(written)).size(), pristine.size());
        QVERIFY(QImage(folder.filePath(written)).convertToFormat(QImage::Format_RGB32) !=
                pristine.convertToFormat(QImage::Format_RGB32));
    }

    void readOnlyFolderIsRefusedBeforeRendering()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("ro.png"), {160, 120}, "PNG"));
        QTemporaryDir target;
        // Declared after the folder it locks, so it is destroyed before that folder is. The lock
        // can fail to take effect, for instance for a user whom file permissions do not bind, and
        // the test is then skipped.
        const LockedFolder locked(target.path());
        if (!locked.isLocked())
            QSKIP("a read-only folder cannot be made here");
        // Both spies must stay empty: the refusal comes before the controller changes state, so
        // there is no completion to report either.
        QSignalSpy states(s()->exportController(), &ExportController::stateChanged);
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        acceptSavePanel(s(), panel, QDir(target.path()).filePath("out.png"), "png");
        QMessageBox *alert = visibleMessage();
        QVERIFY(alert);
        QCOMPARE(alert->informativeText(),
                 LocalizedFormat::format(text("ERROR_FOLDER_READ_ONLY"),
                                         {QDir::toNativeSeparators(target.path())}));
        QVERIFY(states.isEmpty());
        QVERIFY(done.isEmpty());
        // Hidden entries are looked for too, so that a partly written file under a hidden name
        // would be noticed.
        QVERIFY(
            QDir(target.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        alert->accept();
    }

    // Save (its shortcut) writes this photo's last file again, in its format, without asking;
    // Save As always asks; another photo's Save asks.
    void saveWritesThisPhotosFileAgain()
    {
        // A folder of its own, because the test later lists everything in it and expects exactly
        // two files.
        QTemporaryDir folder;
        const QString photo = wavePhoto(folder.filePath("again.png"), {400, 300});
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        const QString target = folder.filePath("Again.TIF");
        // The panel is set to png but the typed name ends in ".TIF". The name wins, and the next
        // check finds the first bytes of a TIFF.
        QVERIFY(exportThroughPanel(f, target, "png"));
        // The length is given because the fourth byte is zero, where a plain string would end
        // after three.
        QCOMPARE(magicOf(target), QByteArray("II*\0", 4));
        const QImage first(target);
        // Shortcuts reach only the active window, so the key presses below would be lost without
        // this.
        f.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window()));

        // A stroke changes the picture; Save writes it over the same file.
        stroke(QPoint(20, 20), QPoint(300, 200));
        f.waitForPreviewIdle();
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        QTest::keySequence(f.window(), f.app->btnSaveOnMenu->shortcut());
        QVERIFY(done.wait(20000));
        QVERIFY(done.first().first().toBool());
        // Looks for a panel whether visible or not: Save must not even have created one.
        QVERIFY(!f.window()->findChild<QFileDialog *>("savePanel"));
        QCOMPARE(magicOf(target), QByteArray("II*\0", 4));
        QVERIFY(QImage(target) != first);
        QStringList files = QDir(folder.path()).entryList(QDir::Files);
        files.sort();
        // The sort is by character code, so the capital A comes before the small a. A third entry
        // would mean that Save had written under another name.
        QCOMPARE(files, QStringList({"Again.TIF", "again.png"}));

        // Save As has no key of its own on every desktop: from the File menu.
        chooseFromMenu(f.app->btnSaveAsOnMenu);
        QFileDialog *panel = visibleSavePanel(f.window());
        QVERIFY(panel);
        panel->reject();
        // Waits until this panel is hidden, so that the panel found at the end can only be the one
        // Save opens.
        QTRY_VERIFY(!panel->isVisible());

        // The next photo has no file yet: Save asks where.
        s()->document()->setLastExport(QImage());
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("next.png"), {80, 60}, "PNG"));
        // Makes sure the new photo has been taken in. Otherwise Save would still belong to the
        // first photo, which already has a file.
        QCOMPARE(s()->document()->photoPath(), dir.filePath("next.png"));
        QTest::keySequence(f.window(), f.app->btnSaveOnMenu->shortcut());
        QVERIFY(visibleSavePanel(f.window()));
    }

    // The metadata choice of the export options reaches the file, as an independent reader
    // sees it.
    void metadataChoiceReachesTheFile_data()
    {
        // The two flags say whether the GPS position and the artist must still be in the exported
        // file under that choice.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("artist");
        QTest::newRow("keep all") << int(MetadataPrivacy::KeepAll) << true << true;
        QTest::newRow("remove location") << int(MetadataPrivacy::RemoveLocation) << false << true;
        QTest::newRow("all but orientation and profile")
            << int(MetadataPrivacy::KeepOrientationAndProfile) << false << false;
    }
    void metadataChoiceReachesTheFile()
    {
        QFETCH(int, choice);
        QFETCH(bool, location);
        QFETCH(bool, artist);
        if (QStandardPaths::findExecutable("exiftool").isEmpty())
            QSKIP("exiftool is not installed");
        const auto run = &exifTool;
        const QString photo = writeTestPhoto(dir.filePath("gps.jpg"), {160, 120}, "JPEG");
        // Without -overwrite_original the tool would leave a copy of the untouched photo beside
        // it.
        run({"-q", "-overwrite_original", "-GPSLatitude=48.8584", "-GPSLatitudeRef=N",
             "-GPSLongitude=2.2945", "-GPSLongitudeRef=E", "-Artist=Tester", photo});
        // Confirms that the position is in the photo before the export. Without it the rows that
        // expect its removal would pass for nothing.
        QVERIFY(!run({"-s3", "-GPSLatitude", photo}).isEmpty());
        s()->photoDraggedWithPath(photo);

        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        auto *popup = panel->findChild<QComboBox *>("btnPopupMetadata");
        QCOMPARE(popup->currentIndex(), 0);
        // The entry is found by its stored value, so the test does not depend on the order in the
        // list.
        popup->setCurrentIndex(popup->findData(choice));
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        const QString target = dir.filePath(QStringLiteral("meta-%1.jpg").arg(choice));
        acceptSavePanel(s(), panel, target, "jpg");
        QVERIFY(done.wait(20000));
        QVERIFY(done.first().first().toBool());
        // -s3 prints the bare value, and an absent tag prints nothing, so an empty answer means
        // that the tag is gone.
        QCOMPARE(!run({"-s3", "-GPSLatitude", target}).isEmpty(), location);
        QCOMPARE(run({"-s3", "-Artist", target}) == "Tester", artist);
        // The choice made in the panel must also be kept with the document, not just applied to
        // this one file.
        QCOMPARE(int(s()->document()->exportChoice().privacy), choice);
    }

    void peopleGoUnlessThePanelKeepsThem_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("left out") << false;
        QTest::newRow("kept") << true;
    }
    // With regions painted the names of the people shown leave the file, and the window says
    // so; the save panel's box keeps them.
    void peopleGoUnlessThePanelKeepsThem()
    {
        QFETCH(bool, keep);
        if (QStandardPaths::findExecutable("exiftool").isEmpty())
            QSKIP("exiftool is not installed");
        const auto run = &exifTool;
        const QString photo = writeTestPhoto(dir.filePath("people.jpg"), {160, 120}, "JPEG");
        run({"-q", "-overwrite_original", "-XMP-iptcExt:PersonInImage=Alice Martin", photo});
        // The name must be readable in the photo first, or its absence from the export would prove
        // nothing.
        QCOMPARE(run({"-s3", "-PersonInImage", photo}), QString("Alice Martin"));
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        stroke(QPoint(20, 20), QPoint(60, 40));

        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        auto *box = panel->findChild<QCheckBox *>("chkKeepPeople");
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), text("PRIVACY_KEEP_PEOPLE"));
        QVERIFY(!box->isChecked());
        if (keep) {
            // Clicks near the left edge, where the box itself is drawn, because the widget may be
            // wider than the part that answers a click.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        const QString target = dir.filePath(QStringLiteral("people-%1.jpg").arg(keep));
        // Starts listening before the panel is accepted, so it covers the whole export including
        // its threads. It stays in place until the test returns.
        const ErrorLines said;
        acceptSavePanel(s(), panel, target, "jpg");
        QVERIFY(done.wait(20000));
        QVERIFY(done.first().first().toBool());
        // Either the name is gone and the window says so, or it is still there and the window does
        // not mention it: both checks follow the same flag.
        QCOMPARE(run({"-s3", "-PersonInImage", target}).isEmpty(), !keep);
        QCOMPARE(s()->exportProgressView()->text().contains(text("METADATA_LEFT_OUT_PEOPLE")),
                 !keep);
        // The window says it; an ordinary export says nothing on standard error.
        QVERIFY2(said.lines().isEmpty(), qPrintable(said.lines().join(QLatin1Char('\n'))));
    }

    // After the first export the rate sheet comes 0.2 s later, over the hidden progress bar,
    // with Return declining; it does not come again in this version, whatever the answer.
    void rateSheetFollowsTheFirstExportOnly()
    {
        // Overrides the policy for this test; cleanup() takes the override away again.
        PromptPolicy::setPromptsAllowed(true);
        QList<QUrl> pages;
        // Addresses are collected here instead of being opened, so an empty list later means that
        // no page was asked for.
        f.app->setLinkOpener([&](const QUrl &url) {
            pages << url;
            return true;
        });
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("rate.png"), {120, 90}, "PNG"));
        const QString target = dir.filePath("rated-1.png");
        QVERIFY(exportThroughPanel(f, target, "png"));
        QTRY_VERIFY(s()->winRateUs() && s()->winRateUs()->isVisible());
        // It follows the written file (how soon depends on the machine's load).
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(!part<QWidget>(s(), "progressBar")->isVisible());
        RateUsSheet *sheet = s()->winRateUs();
        // The key goes to the widget that has the focus, as a user's would, and to the sheet
        // itself only if none has it.
        QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : static_cast<QWidget *>(sheet),
                        Qt::Key_Return);
        QTRY_VERIFY(!s()->winRateUs());
        QVERIFY(pages.isEmpty());

        // The opening asked for comes after the sheet would have.
        QVERIFY(exportThroughPanel(f, dir.filePath("rated-2.png"), "png", true));
        QTRY_VERIFY(desktop().ran("painter"));
        // Checked after the program has run, which is the sign that the moment for a second sheet
        // has passed. Checked right after the export, it would pass too early.
        QVERIFY(!s()->winRateUs());
        QVERIFY(pages.isEmpty());
    }

    // The rate button opens the application's own page and changes no preference; a page
    // nothing opens is reported.
    void rateButtonOpensTheOwnPage()
    {
        QList<QUrl> pages;
        bool opens = true;
        // The lambda reads opens by reference, so setting it to false further down makes the same
        // opener report failure for the second click.
        f.app->setLinkOpener([&](const QUrl &url) {
            pages << url;
            return opens;
        });
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("button.png"), {120, 90}, "PNG"));
        QVERIFY(part<HoverButton>(s(), "btnRateUs")->isVisible());
        QCOMPARE(part<HoverButton>(s(), "btnRateUs")->text(), text("RATEUS_TITLE"));
        QTest::mouseClick(part<HoverButton>(s(), "btnRateUs"), Qt::LeftButton);
        QCOMPARE(pages, QList<QUrl>({f.app->links().ownStorePage()}));
        // The button must leave this setting unwritten. The check is repeated after the failed
        // opening, so both outcomes are covered.
        QVERIFY(!QSettings().contains("appVersion"));
        opens = false;
        QTest::mouseClick(part<HoverButton>(s(), "btnRateUs"), Qt::LeftButton);
        QMessageBox *alert = visibleMessage("linkNotOpenedAlert");
        QVERIFY(alert);
        alert->accept();
        QVERIFY(!QSettings().contains("appVersion"));
    }

    void exportClickedDuringAPreviewWaitsThenWrites()
    {
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("busy.png"), {1600, 1000}));
        f.waitForIntakeRepaint();
        stroke(QPoint(100, 100), QPoint(400, 200));
        f.waitForPreviewIdle();
        // A moved contrast slider starts its preview at once; the click on Export comes while
        // it computes.
        FlatSlider *contrast = s()->settingsPanel()->slider(SliderTable::Slider::Contrast);
        // The click at three quarters of the slider's width changes the value the way a user
        // would, and thereby starts the preview.
        QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(contrast->width() * 3 / 4, 5));
        // Without a preview still running, the click on Export would have nothing to wait for and
        // the test would show nothing.
        QVERIFY(s()->previewController()->isBusy());
        QTest::mouseClick(part<IMGButton>(s(), "btnExport"), Qt::LeftButton);
        // Its answer has not been handled yet: the click waits for it.
        QCOMPARE(s()->exportController()->state(), ExportController::State::WaitingForPreview);
        QVERIFY(!f.window()->findChild<QFileDialog *>("savePanel"));
        QFileDialog *panel = visibleSavePanel(f.window());
        QVERIFY(panel);
        // By the time the panel shows, the preview must be finished: the export waited for it
        // instead of running alongside it.
        QVERIFY(!s()->previewController()->isBusy());
        const QString target = dir.filePath("during.png");
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, target, "png");
        QVERIFY(done.wait(30000));
        QVERIFY(done.first().first().toBool());
        QCOMPARE(QImage(target).size(), QSize(1600, 1000));
    }

    void shareClickedDuringAPreviewWaitsThenOffersTheImage()
    {
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("busyshare.png"), {800, 500}));
        f.waitForIntakeRepaint();
        stroke(QPoint(100, 100), QPoint(400, 200));
        f.waitForPreviewIdle();
        FlatSlider *contrast = s()->settingsPanel()->slider(SliderTable::Slider::Contrast);
        // A quarter of the way along the slider, again only to change the value and get a preview
        // running before the click on Share.
        QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(contrast->width() / 4, 5));
        QVERIFY(s()->previewController()->isBusy());
        QTest::mouseClick(part<IMGButton>(s(), "btnShareService"), Qt::LeftButton);
        QCOMPARE(s()->exportController()->state(), ExportController::State::WaitingForPreview);
        QMenu *picker = nullptr;
        // The picker appears only after the preview has ended and the whole picture has been
        // rendered, hence the long limit. The condition assigns the pointer, so it can be used
        // right after.
        QTRY_VERIFY_WITH_TIMEOUT(
            (picker =
                 part<IMGButton>(s(), "btnExport")->findChild<QMenu *>("sharingServicePicker")),
            20000);
        // Sharing keeps the rendered picture with the document at the photo's full size, whereas
        // an export to a file leaves none there.
        QCOMPARE(s()->document()->lastExport().size(), QSize(800, 500));
        picker->close();
    }

    // A BMP's rows go into its file as they are made, under a name of its own until it is
    // complete; a JPEG's and a PNG's wait in memory.
    void cancelLeavesNothingWritten_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("PNG") << "png";
        QTest::newRow("BMP") << "bmp";
        QTest::newRow("JPEG") << "jpg";
    }
    void cancelLeavesNothingWritten()
    {
        QFETCH(QString, format);
        s()->photoDraggedWithPath(wavePhoto(dir.filePath("cancel.png"), {900, 600}));
        f.waitForIntakeRepaint();
        stroke(QPoint(50, 50), QPoint(300, 200));
        f.waitForPreviewIdle();
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        const QString target = dir.filePath("cancelled." + format);
        // Cancel is pressed as soon as the rendering shows its first stage.
        bool clicked = false;
        connect(s()->exportController(), &ExportController::stateChanged, this,
                [&](ExportController::State state) {
                    // Acts on the first change to Rendering only, so Cancel is clicked once.
                    if (state != ExportController::State::Rendering || clicked)
                        return;
                    // Set before the click, because the click is delivered at once and may change
                    // the state again, which would call this lambda from within itself.
                    clicked = true;
                    HoverButton *cancel = s()->exportProgressView()->cancelButton();
                    QVERIFY(cancel->isVisible() && cancel->isEnabled());
                    QTest::mouseClick(cancel, Qt::LeftButton);
                });
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, target, qPrintable(format));
        QVERIFY(done.wait(20000));
        QVERIFY(clicked);
        // A cancelled export still reports its completion, with false, so waiting for the signal
        // works here as it does for a successful one.
        QCOMPARE(done.first().first().toBool(), false);
        QVERIFY(!QFileInfo::exists(target));
        // Looks for any name that begins like the target, hidden ones included, so a leftover
        // under a temporary name built on it would be found as well as the target itself.
        QVERIFY(QDir(dir.path()).entryList({"cancelled*"}, QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(s()->exportProgressView()->text(),
                 f.app->getLocalizedStringForKey("EXPORT_CANCELLED"));
        QVERIFY(s()->document()->lastExport().isNull());
        QVERIFY(!desktop().ran("painter"));
        QVERIFY(part<IMGButton>(s(), "btnExport")->isEnabled());
    }

    void previewEqualsTheExportScaledToTheFittedSize_data()
    {
        // The disc, the motion streak that replaces it, and either from painted pixels only.
        QTest::addColumn<float>("motion");
        QTest::addColumn<bool>("haloFree");
        QTest::newRow("disc") << 0.0f << false;
        QTest::newRow("motion streak") << 40.0f << false;
        QTest::newRow("halo-free disc") << 0.0f << true;
        QTest::newRow("halo-free streak") << 40.0f << true;
    }
    void previewEqualsTheExportScaledToTheFittedSize()
    {
        QFETCH(float, motion);
        QFETCH(bool, haloFree);
        // Names of the row's own: an existing target would make the save panel ask first.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        s()->photoDraggedWithPath(wavePhoto(dir.filePath(name + ".png"), {2400, 1500}));
        f.waitForIntakeRepaint();
        setSlider(SliderTable::Slider::BrushDiameter, 150);
        s()->settingsController()->brushDiameterChanged();
        stroke(QPoint(120, 150), QPoint(700, 350));
        setSlider(SliderTable::Slider::BlurAmount, 80);
        setSlider(SliderTable::Slider::Vignette, 0.3f);
        setSlider(SliderTable::Slider::MotionBlurAmount, motion);
        setSlider(SliderTable::Slider::MotionLinearAngle, 30);
        s()->settingsPanel()->setHaloFreeOn(haloFree);
        s()->settingsPanel()->setVignetteColor(QColor(200, 40, 20));
        // The number of the newest preview request so far. The wait below needs a later one, so a
        // preview computed with the old settings is not taken for the result.
        const quint64 before = s()->previewController()->newestRequest();
        // The values above were set from code. This one signal asks for a preview, which then uses
        // all of them together.
        Q_EMIT s()->settingsPanel()->vignetteColorChosen(QColor(200, 40, 20));
        QVERIFY(f.waitForPreviewAfter(before));
        f.waitForPreviewIdle();
        const QImage preview =
            part<ImageView>(s(), "imgvwAfterBokesh")->image().convertToFormat(QImage::Format_RGB32);
        // Read at the same coordinates as the preview further down, so the two must have the same
        // size.
        const QImage mask = s()->maskImage();
        const QImage written = exportToPng(dir.filePath(name + "-out.png"));
        QCOMPARE(written.size(), QSize(2400, 1500));
        // Brings the full-size export down to the preview's size, so that the two can be compared
        // pixel by pixel.
        const QImage scaled = FileUtils::sharedUtils()
                                  .scaleImage(written, QSizeF(preview.size()))
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(scaled.size(), preview.size());
        // Over the whole picture, and over the painted part alone, where the effect is.
        struct Stats
        {
            std::vector<int> diffs;
            double sum = 0;
            double mean() const { return sum / double(diffs.size()); }
            // Reorders diffs, so it cannot be const like mean(), which needs only the sum and the
            // count. At least one value is required, or there would be no element to read.
            int p99()
            {
                // With 60000 values this is position 59400: nth_element puts there the value a
                // full sort would, with no larger one before it, so about 99 in 100 differences
                // are no greater.
                const auto at = diffs.begin() + long(diffs.size() * 99 / 100);
                std::nth_element(diffs.begin(), at, diffs.end());
                return *at;
            }
        } all, painted;
        int darkened = 0;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x) {
                const QRgb a = preview.pixel(x, y), b = scaled.pixel(x, y);
                // Any paint counts, the soft edge of the brush included. Only the green channel of
                // the mask is looked at.
                const bool inStroke = qGreen(mask.pixel(x, y)) > 0;
                for (int d : {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) {
                    // Each difference goes into the totals of the whole picture and, inside the
                    // stroke, into those of the painted part too. Outside it the second pointer is
                    // null and is skipped.
                    for (Stats *st : {&all, inStroke ? &painted : nullptr}) {
                        if (st) {
                            st->diffs.push_back(d);
                            st->sum += d;
                        }
                    }
                }
                // The chosen colour (200, 40, 20) has a green of 40, so painted pixels drawn
                // strongly toward it fall below 60.
                darkened += inStroke && qGreen(a) < 60;
            }
        // The darkening toward the colour shows in the preview too.
        QVERIFY(darkened > 1000);
        // Three differences are stored per pixel, so this asks for more than 20000 painted pixels.
        QVERIFY(painted.diffs.size() > 3 * 20000);
        const double meanAll = all.mean(), meanPainted = painted.mean();
        const int p99All = all.p99(), p99Painted = painted.p99();
        qInfo("preview against export: mean %.3f, p99 %d; painted part: mean %.3f, p99 %d", meanAll,
              p99All, meanPainted, p99Painted);
        // The painted part has a limit of its own because the untouched rest would hide an error
        // there: a mean of 5 over a tenth of the picture is only 0.5 over all of it.
        QVERIFY2(meanAll <= 1.0 && meanPainted <= 1.0, qPrintable(QString::number(meanPainted)));
        QVERIFY2(p99All <= 4 && p99Painted <= 4, qPrintable(QString::number(p99Painted)));
    }

    // The export's mask is drawn from the strokes at the photo's size: a resize changes no
    // pixel of the file, and a hard brush's edge is as narrow as at the photo's own scale.
    void exportIsTheSameAfterAWindowResize()
    {
        const QString source = wavePhoto(dir.filePath("resize.png"), {1800, 1200});
        s()->photoDraggedWithPath(source);
        f.waitForIntakeRepaint();
        // A hard brush, a long stroke and an erased gap in it; the vignette at 1 turns the
        // painted region black, so the written file shows the mask.
        setSlider(SliderTable::Slider::BrushHardness, 100);
        // The diameter is set by code like the hardness above, so the controller is told of both
        // before the first stroke.
        setSlider(SliderTable::Slider::BrushDiameter, 60);
        s()->settingsController()->brushHardnessChanged();
        s()->settingsController()->brushDiameterChanged();
        setSlider(SliderTable::Slider::Vignette, 1);
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        // Runs level across the middle, from one eighth to seven eighths of the width. The eraser
        // later cuts through it at half the width, from 60 above to 60 below.
        stroke(QPoint(w / 8, h / 2), QPoint(w * 7 / 8, h / 2));
        f.waitForPreviewIdle();
        s()->settingsController()->selectTool(part<IMGButton>(s(), "btnEraser"));
        setSlider(SliderTable::Slider::BrushDiameter, 20);
        s()->settingsController()->brushDiameterChanged();
        stroke(QPoint(w / 2, h / 2 - 60), QPoint(w / 2, h / 2 + 60));
        f.waitForPreviewIdle();
        const QImage before =
            exportToPng(dir.filePath("before.png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!before.isNull());
        QCOMPARE(before.size(), QSize(1800, 1200));

        // Across the stroke's upper and lower edges, few pixels are neither the photo's own
        // nor painted black: the hard brush's edge is at most 2 px wide at the photo's size.
        const QImage photo = QImage(source).convertToFormat(QImage::Format_RGB32);
        // At a width of 1800 these are columns 450, 675 and 1125: inside the stroke and clear of
        // the erased gap at 900.
        for (const int x : {before.width() / 4, before.width() * 3 / 8, before.width() * 5 / 8}) {
            int black = 0, between = 0;
            for (int y = 0; y < before.height(); ++y) {
                const QRgb p = before.pixel(x, y), o = photo.pixel(x, y);
                // A tolerance of 2 on each channel decides both ways: up to 2 is black, and within
                // 2 of the source pixel is the photo. Whatever is left belongs to the edge.
                if (std::max({qRed(p), qGreen(p), qBlue(p)}) <= 2)
                    ++black;
                else if (std::abs(qRed(p) - qRed(o)) > 2 || std::abs(qGreen(p) - qGreen(o)) > 2 ||
                         std::abs(qBlue(p) - qBlue(o)) > 2)
                    ++between;
            }
            // More than 40 black pixels prove that the column does cross the stroke. The 4 pixels
            // allowed in between are two edges of 2 each.
            QVERIFY2(
                black > 40 && between <= 2 * 2,
                qPrintable(
                    QString("column %1: %2 black, %3 between").arg(x).arg(black).arg(between)));
        }

        // Smaller window: the photo is fitted smaller, the strokes are drawn again.
        const quint64 request = s()->previewController()->newestRequest();
        // The request number was read before this line, so the wait below is for the preview that
        // the resize brings about. The canvas must really have become narrower, or the second
        // export would repeat the first one's conditions.
        f.window()->resize(1220, 700);
        QTRY_VERIFY(canvas->width() < w);
        QVERIFY(f.waitForPreviewAfter(request));
        f.waitForPreviewIdle();
        // Drops any finished picture the document still holds, so the second file has to come from
        // a new rendering.
        s()->document()->setLastExport(QImage());
        const QImage after =
            exportToPng(dir.filePath("after.png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!after.isNull());
        int changed = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                changed += before.pixel(x, y) != after.pixel(x, y);
        QVERIFY2(changed == 0, qPrintable(QString("%1 pixels changed").arg(changed)));
        // Two exports without any stroke would also be equal. This makes sure that the painted
        // region is in the compared pictures.
        QVERIFY(maskOf(before).count > 10000);
    }

    void anExportThatDoesNotFitSaysWhy()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("roomy.jpg"), {640, 480}, "JPEG"));
        f.waitForIntakeRepaint();
        QFileDialog *panel = openSavePanel(f);
        QVERIFY(panel);
        // Memory runs short between the intake and the export.
        ImageLimits::setAvailableMemoryForTesting(qint64(1) << 20);
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        acceptSavePanel(s(), panel, dir.filePath("roomy-result.png"), "png");
        QVERIFY(done.wait(20000));
        // Put back before the checks below, since a failing one returns at once and would leave
        // the tiny limit in force for the tests that follow.
        ImageLimits::setAvailableMemoryForTesting(std::nullopt);
        QCOMPARE(done.first().first().toBool(), false);
        QMessageBox *alert = nullptr;
        // Polled, because the alert may open only after the completion signal has been sent.
        QTRY_VERIFY((alert = f.window()->findChild<QMessageBox *>()) && alert->isVisible());
        // The message has to name both sides: the photo's own pixel size, and the free memory,
        // where the 2^20 bytes set above read as 1 MB.
        QVERIFY2(alert->informativeText().contains(QString::fromUtf8("states 640 × 480 pixels")) &&
                     alert->informativeText().contains(QLatin1String("1 MB are free")),
                 qPrintable(alert->informativeText()));
        QVERIFY(!QFile::exists(dir.filePath("roomy-result.png")));
        alert->accept();
    }
};

// Creates the application object and runs the slots. The class with Q_OBJECT is defined in this
// source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestExport)
#include "tst_gui_export.moc"
