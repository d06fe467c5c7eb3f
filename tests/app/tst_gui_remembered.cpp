/*
 * Checks what outlives a restart by running this same executable again as child processes. Given a
 * switch and a settings folder, main() plays the editor: the first run makes choices and quits,
 * and the report run starts up and prints what it finds as name=value lines. Without them it runs
 * the test class, which starts such children on a common folder and compares the printed values.
 * Exit codes 2, 3 and 4 of the first run tell whether the photo, the save panel or the export
 * failed to arrive.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "paint/AKPaintView.h"
#include "screen/RememberedSettings.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <cstdio>

using SliderTable::Slider;

// What the editor remembers, across real restarts: each run is a child process (this executable
// again) sharing one settings folder, as two launches of the editor would.
namespace {

// The switch comes first on a child's command line and the settings folder second; the first run
// takes the photo and the export folder after them.
constexpr const char *kFirstRun = "--first-run";
constexpr const char *kReport = "--report";

// The child's settings: the folder the parent gives, nothing else of the machine.
void useSettingsFolder(const QString &folder)
{
    // All of this has to come before the editor makes its first QSettings, because setPath() does
    // not move objects that already exist.
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // The organization names the subfolder and the application the file, which settingsFile()
    // below spells out again; the two have to agree.
    QCoreApplication::setApplicationName(QStringLiteral("BrushVeil"));
    QCoreApplication::setOrganizationName(QStringLiteral("BrushVeilTests"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.0.0"));
}

// Takes the file URLs that would otherwise go to the desktop, so that the first run starts no
// other program. QDesktopServices calls the handler by its slot's name, so open() has to stay a
// slot that takes a QUrl.
class Swallow : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl &) {}
};

// Keeps handling events while it waits, and gives false after 30 seconds. Where a caller ignores
// that, the miss shows up later as a wrong value in the report.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 30000);
}

// Starts the export and waits for its panel. After a timeout the result is what the last look
// found, null when there was no panel, so callers test it.
QFileDialog *savePanel(EditorFixture &f)
{
    QFileDialog *panel = nullptr;
    f.screen()->exportFlow()->exportTapped(part<IMGButton>(f.screen(), "btnExport"));
    waitFor([&] {
        return (panel = f.window()->findChild<QFileDialog *>("savePanel")) && panel->isVisible();
    });
    return panel;
}

// The user's choices, made with keys, clicks and the menus; then File > Quit.
int firstRun(const QString &photo, const QString &exportFolder)
{
    // Declared before the fixture so that it is destroyed after it: the desktop services hold only
    // a pointer to it.
    Swallow swallow;
    QDesktopServices::setUrlHandler("file", &swallow, "open");
    EditorFixture f;
    f.keepRemembered = true;
    f.launch();
    MainScreenVC *s = f.screen();
    s->photoDraggedWithPath(photo);
    // Both conditions are needed, since the preview is also idle before the intake has begun.
    if (!waitFor([&] {
            return !s->previewController()->isBusy() && !s->document()->photoPath().isEmpty();
        }))
        return 2;
    s->view()->setFocus();
    // Two presses take the brush diameter from its default of 40 to the 48 the next run has to
    // report.
    QTest::keyClick(s->view(), Qt::Key_BracketRight);
    QTest::keyClick(s->view(), Qt::Key_BracketRight);
    QTest::keyClick(s->view(), Qt::Key_BraceRight, Qt::ShiftModifier);
    // The overlay two steps fainter, then hidden; the outline shown.
    QTest::keyClick(s->view(), Qt::Key_Down, Qt::AltModifier);
    // The second step brings the opacity from 0.6 to 0.4. Hiding the overlay afterwards leaves
    // that value as it is, so the report shows an opacity of 0.4 next to a canvas opacity of 0.
    QTest::keyClick(s->view(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(s->view(), Qt::Key_O);
    QTest::keyClick(s->view(), Qt::Key_O, Qt::ShiftModifier);
    FlatSlider *blur = s->settingsPanel()->slider(Slider::BlurAmount);
    // The last pixel of the slider stands for the top of its range, reported later as 100.
    QTest::mouseClick(blur, Qt::LeftButton, {}, QPoint(blur->width() - 1, blur->height() / 2));
    f.app->languageActions().at(2)->trigger();
    f.window()->resize(1300, 760);
    // Goes on only when the new geometry has been stored as well, since the size alone would not
    // show that there is anything to restore.
    waitFor([&] {
        return f.window()->size() == QSize(1300, 760) &&
               !RememberedSettings::bytes(RememberedSettings::kWindowGeometry).isEmpty();
    });

    QFileDialog *panel = savePanel(f);
    if (!panel)
        return 3;
    // Goes to PNG and then back, so that JPEG is a choice made here and not just what the panel
    // opened with.
    panel->findChild<QComboBox *>("btnPopupFileFormat")
        ->setCurrentIndex(s->exportFlow()->formats().indexOf("png"));
    panel->findChild<QComboBox *>("btnPopupFileFormat")->setCurrentIndex(0); // JPEG
    FlatSlider *quality = panel->findChild<FlatSlider *>("sliderExportQuality");
    // A quarter of the way along gives a quality near 0.25; the test accepts anything between 0.1
    // and 0.4, so the exact handle geometry does not matter.
    QTest::mouseClick(quality, Qt::LeftButton, {}, QPoint(quality->width() / 4, 5));
    panel->findChild<QLineEdit *>("fileNameEdit")->setText(exportFolder + "/out.jpg");
    // Connected before the panel is accepted, because a spy records only what is emitted after it
    // was made.
    QSignalSpy done(s, &MainScreenVC::exportCompleted);
    // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(panel)->accept();
    if (!done.wait(60000))
        return 4;
    // Leaves through the menu's action and waits until the fixture has counted the quit, so that
    // whatever is saved on quitting is saved before the shutdown.
    f.app->btnQuitApp_->trigger();
    waitFor([&] { return f.terminations == 1; });
    f.shutDown();
    return 0;
}

// Prints what a start finds, one "name=value" per line.
int report()
{
    EditorFixture f;
    f.keepRemembered = true;
    f.launch();
    MainScreenVC *s = f.screen();
    QStringList lines;
    // Used twice, under the prefixes "start" and "photo", to tell the values found at launch from
    // those after a photo's intake.
    auto values = [&](const char *when) {
        SettingsPanel *p = s->settingsPanel();
        lines << QStringLiteral("%1.diameter=%2").arg(when).arg(p->value(Slider::BrushDiameter))
              << QStringLiteral("%1.hardness=%2").arg(when).arg(p->value(Slider::BrushHardness))
              << QStringLiteral("%1.blur=%2").arg(when).arg(p->value(Slider::BlurAmount));
    };
    values("start");
    const ScreenComforts *c = s->comforts();
    // arg() writes a bool as 0 or 1, which is why the tests compare with those digits.
    lines << QStringLiteral("overlay=%1").arg(c->overlayOpacity())
          << QStringLiteral("overlaySlider=%1").arg(c->overlayBar()->opacitySlider()->value())
          << QStringLiteral("overlayShown=%1").arg(c->overlayShown())
          << QStringLiteral("canvasOpacity=%1").arg(s->paintView()->viewOpacity())
          << QStringLiteral("outline=%1").arg(c->outlineShown());
    lines << QStringLiteral("window=%1x%2").arg(f.window()->width()).arg(f.window()->height())
          << QStringLiteral("cancel=%1").arg(s->localizedText("CANCEL"));
    // Built without a parent, so the pointer here owns the menu and its actions.
    std::unique_ptr<QMenu> recent(s->comforts()->buildRecentMenu(nullptr));
    QAction *first = recent->findChild<QAction *>("recentFile");
    // Without an entry the path is empty and the enabled flag 0, so the parent can still compare
    // both.
    lines << QStringLiteral("recent=%1").arg(first ? first->data().toString() : QString())
          << QStringLiteral("recentEnabled=%1").arg(first && first->isEnabled());
    // With no usable entry the photo and export lines are left out, and the parent reads those
    // names as empty strings.
    if (first && first->isEnabled()) {
        first->trigger();
        waitFor([&] {
            return !s->document()->photoPath().isEmpty() && !s->previewController()->isBusy();
        });
        values("photo");
        if (QFileDialog *panel = savePanel(f)) {
            lines << QStringLiteral("exportFolder=%1").arg(panel->directory().absolutePath())
                  << QStringLiteral("exportFormat=%1")
                         .arg(panel->findChild<QComboBox *>("btnPopupFileFormat")->currentText())
                  << QStringLiteral("exportQuality=%1")
                         .arg(panel->findChild<FlatSlider *>("sliderExportQuality")->value());
            // Only the panel's opening state is wanted; nothing is exported in this run.
            panel->reject();
        }
    }
    // UTF-8, as child() decodes it, so that paths with other letters come through intact.
    const QByteArray out = lines.join('\n').toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    f.shutDown();
    return 0;
}

} // namespace

// Starts no editor in its own process: what it knows comes from a child's exit code and its two
// output streams. Each test or data row has its own settings folder under `dir`, so none sees what
// another has stored.
class TestRemembered : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // The exit code stays at -1 when a child did not start or finish in time, so a check for 0
    // fails then too.
    struct Run
    {
        int exitCode = -1;
        QMap<QString, QString> values;
        QString errors;
    };
    // Waits up to two minutes. On a timeout the untouched Run is returned, and destroying the
    // QProcess kills the child.
    Run child(const QStringList &arguments)
    {
        QProcess process;
        process.start(QCoreApplication::applicationFilePath(), arguments);
        Run run;
        if (!process.waitForFinished(120000))
            return run;
        run.exitCode = process.exitCode();
        run.errors = QString::fromUtf8(process.readAllStandardError());
        // Splits at the first equals sign only: "recent=/tmp/a=b.png" gives the name "recent" and
        // the value "/tmp/a=b.png". Lines without one are skipped.
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
            if (line.contains('='))
                run.values.insert(line.section('=', 0, 0), line.section('=', 1));
        return run;
    }
    QString settingsFile(const QString &folder) const
    {
        return folder + "/BrushVeilTests/BrushVeil.conf";
    }

private Q_SLOTS:
    void choicesSurviveARestart()
    {
        const QString folder = dir.filePath("settings");
        const QString exports = dir.filePath("exports");
        QDir().mkpath(exports);
        const QString photo = writeTestPhoto(dir.filePath("photo.png"), {900, 600}, "PNG");
        const Run first = child({kFirstRun, folder, photo, exports});
        QVERIFY2(first.exitCode == 0, qPrintable(first.errors));

        // A new process on the same folder, so these values can only come from what the first one
        // stored.
        const Run second = child({kReport, folder});
        QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
        const auto &v = second.values;
        QCOMPARE(v.value("start.diameter"), QStringLiteral("48"));
        QCOMPARE(v.value("start.hardness"), QStringLiteral("10"));
        QCOMPARE(v.value("start.blur"), QStringLiteral("100"));
        QCOMPARE(v.value("window"), QStringLiteral("1300x760"));
        QCOMPARE(v.value("cancel"), QStringLiteral("Abbrechen"));
        QCOMPARE(v.value("overlay"), QStringLiteral("0.4"));
        QCOMPARE(v.value("overlaySlider"), QStringLiteral("40"));
        QCOMPARE(v.value("overlayShown"), QStringLiteral("0"));
        QCOMPARE(v.value("canvasOpacity"), QStringLiteral("0"));
        QCOMPARE(v.value("outline"), QStringLiteral("1"));
        QCOMPARE(v.value("recent"), QFileInfo(photo).absoluteFilePath());
        QCOMPARE(v.value("recentEnabled"), QStringLiteral("1"));
        // The photo's intake resets the panel; the remembered values come back after it.
        QCOMPARE(v.value("photo.diameter"), QStringLiteral("48"));
        QCOMPARE(v.value("photo.blur"), QStringLiteral("100"));
        QCOMPARE(v.value("exportFolder"), QFileInfo(exports).absoluteFilePath());
        QVERIFY2(v.value("exportFormat").startsWith("JPEG"), qPrintable(v.value("exportFormat")));
        const double quality = v.value("exportQuality").toDouble();
        QVERIFY2(quality > 0.1 && quality < 0.4, qPrintable(v.value("exportQuality")));

        // A photo that went away stays in the list, disabled.
        QVERIFY(QFile::remove(photo));
        // With the entry disabled this child opens no photo and prints only the values of its
        // start.
        const Run third = child({kReport, folder});
        QCOMPARE(third.values.value("recentEnabled"), QStringLiteral("0"));
    }

    void unreadableSettingsFallBackToTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("logLine");
        // The length is given because of the zero byte in the middle; without it the array would
        // end there, after four bytes.
        QTest::newRow("damaged") << QByteArray("\x01\xff\xfe[\x00garbage\n", 13)
                                 << "cannot be read; starting from the defaults";
        // A file that parses but whose values do not fit: numbers out of range, words in place of
        // numbers or switches, and a relative path.
        QTest::newRow("foreign values")
            << QByteArray("[General]\nlanguage=99\nwindowGeometry=hello\n"
                          "recentFiles=relative.png\noverlayOpacity=0.01\noverlayShown=maybe\n"
                          "outlineShown=2\n[sliders]\nsliderBlurAmount=banana\n"
                          "sliderBrushDiameter=100000\n")
            << "sliders/sliderBlurAmount holds \"banana\", not a number";
    }

    void unreadableSettingsFallBackToTheDefaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, logLine);
        // Named after the data row, so the two rows do not share a file.
        const QString folder = dir.filePath(QTest::currentDataTag());
        QDir().mkpath(folder + "/BrushVeilTests");
        QFile file(settingsFile(folder));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closed before the child starts, so that it finds the whole content on disk.
        file.close();

        const Run run = child({kReport, folder});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(logLine), qPrintable(run.errors));
        // An unfit value is replaced by the default and not moved to the nearest limit: a stored
        // diameter of 100000 gives 40, and an opacity of 0.01 gives 0.6.
        QCOMPARE(run.values.value("start.diameter"), QStringLiteral("40"));
        QCOMPARE(run.values.value("start.blur"), QStringLiteral("60"));
        QCOMPARE(run.values.value("cancel"), QStringLiteral("Cancel"));
        QCOMPARE(run.values.value("recentEnabled"), QStringLiteral("0"));
        QCOMPARE(run.values.value("overlay"), QStringLiteral("0.6"));
        QCOMPARE(run.values.value("overlayShown"), QStringLiteral("1"));
        QCOMPARE(run.values.value("canvasOpacity"), QStringLiteral("0.6"));
        QCOMPARE(run.values.value("outline"), QStringLiteral("0"));
        if (QTest::currentDataTag() == QLatin1String("damaged")) {
            // Kept aside, not written over; the new file reads.
            QFile aside(settingsFile(folder) + ".damaged");
            QVERIFY(aside.open(QIODevice::ReadOnly));
            QCOMPARE(aside.readAll(), content);
            QSettings again(settingsFile(folder), QSettings::IniFormat);
            again.allKeys();
            QCOMPARE(again.status(), QSettings::NoError);
        }
    }
};

// Written out in place of QTEST_MAIN, because the arguments decide whether this process is a child
// or the test run before an application object is made.
int main(int argc, char **argv)
{
    if (argc >= 3 && (qstrcmp(argv[1], kFirstRun) == 0 || qstrcmp(argv[1], kReport) == 0)) {
        const bool first = qstrcmp(argv[1], kFirstRun) == 0;
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const QString photo = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
        const QString exports = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
        // Qt sees only the program's name, so it does not try to read the child's arguments.
        // QApplication keeps a reference to the count, so the variable has to live as long as
        // `app`.
        int one = 1;
        QApplication app(one, argv);
        useSettingsFolder(folder);
        return first ? firstRun(photo, exports) : report();
    }
    QApplication app(argc, argv);
    TestRemembered test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_remembered.moc"
