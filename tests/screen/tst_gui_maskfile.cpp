/*
 * Drives a running editor with strokes, shortcuts and file dialogs to check that a painted mask
 * survives being saved as a PNG. Every test starts from a freshly launched editor holding the same
 * 1500x1000 photo, written once to a temporary directory. The longest test exports the painted
 * photo, saves the mask, clears it, loads it back and hands the same file to the command line
 * program, whose picture must equal the export. The other two call loadMaskFrom directly, with a
 * smaller mask and with a file that is no picture.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "paint/AKPaintView.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenComforts.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <algorithm>

// Registered as the handler of file URLs, so a QDesktopServices::openUrl call on one ends here and
// starts no desktop program.
class Swallow : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // The handler is looked up by name, so this must stay a slot called "open" that takes one
    // QUrl.
    void open(const QUrl &) {}
};

// The mask saved as a PNG, loaded back, and taken by the command line's --mask.
class TestMaskFile : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;
    Swallow swallow;
    QString photo;

    MainScreenVC *s() const { return f.screen(); }
    AKPaintView *canvas() const { return s()->paintView(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { f.key(k, modifiers); }
    void stroke(QPoint from, QPoint to) { f.stroke(from, to); }
    QFileDialog *panel(const char *name)
    {
        QFileDialog *found = nullptr;
        // On failure QTRY_VERIFY runs a plain return, which a function returning a pointer cannot
        // contain, hence the void lambda. A timeout leaves only the lambda: the test is marked as
        // failed, and the caller gets null or a dialog that is still hidden.
        [&] {
            QTRY_VERIFY((found = f.window()->findChild<QFileDialog *>(name)) && found->isVisible());
        }();
        return found;
    }
    static void accept(QFileDialog *panel, const QString &path)
    {
        panel->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog *>(panel)->accept();
    }
    // QImage's comparison also looks at the format, so both pictures are brought to one format
    // before they are compared.
    static QImage rgb(const QString &path)
    {
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QDesktopServices::setUrlHandler("file", &swallow, "open");
        photo = writeTestPhoto(dir.filePath("photo.png"), {1500, 1000}, "PNG");
    }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        s()->view()->setFocus();
    }
    void cleanup() { f.shutDown(); }

    void savedMaskLoadsBackAndRendersLikeTheExport()
    {
        const int w = canvas()->width(), h = canvas()->height();
        // The two strokes cross at the canvas's centre: the diagonal's midpoint is (w/2, h/2), and
        // the second runs down x = w/2.
        stroke(QPoint(w / 5, h / 3), QPoint(4 * w / 5, 2 * h / 3));
        key(Qt::Key_E);
        stroke(QPoint(w / 2, 10), QPoint(w / 2, h - 10));
        const QImage painted = canvas()->snapshot();

        // The editor's export.
        const QString exported = dir.filePath("editor.png");
        s()->exportFlow()->exportTapped(part<IMGButton>(s(), "btnExport"));
        QFileDialog *save = panel("savePanel");
        QVERIFY(save);
        save->findChild<QComboBox *>("btnPopupFileFormat")
            ->setCurrentIndex(s()->exportFlow()->formats().indexOf("png"));
        // The spy is set up before the dialog is accepted, so the signal cannot slip by
        // unrecorded.
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        accept(save, exported);
        QVERIFY(done.wait(60000) && done.first().first().toBool());

        // Save Mask As… starts beside the photo with the photo's name.
        key(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QFileDialog *maskPanel = panel("saveMaskPanel");
        QVERIFY(maskPanel);
        QCOMPARE(maskPanel->directory().absolutePath(), QFileInfo(photo).absolutePath());
        const QString mask = dir.filePath("photo-mask.png");
        accept(maskPanel, mask);
        QTRY_VERIFY(QFileInfo::exists(mask));
        // The mask file has the photo's size, not the canvas's.
        QCOMPARE(QImage(mask).size(), QSize(1500, 1000));

        // Loaded back after a clear: the canvas's pixels again, but for the resampling from the
        // photo's size to the canvas's, and one edit to undo.
        key(Qt::Key_Delete, Qt::ControlModifier);
        key(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        accept(panel("loadMaskPanel"), mask);
        std::vector<int> diffs;
        double mean = 0;
        // The lambda runs again on each try, so it resets diffs and mean first; the checks below
        // read what the last run left. The limit of 1.0 only tells that the mask has arrived, and
        // the strict limits follow.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage now = canvas()->snapshot();
                if (now.size() != painted.size())
                    return false;
                diffs.clear();
                mean = 0;
                for (int y = 0; y < now.height(); ++y)
                    for (int x = 0; x < now.width(); ++x) {
                        diffs.push_back(
                            std::abs(qGreen(now.pixel(x, y)) - qGreen(painted.pixel(x, y))));
                        mean += diffs.back();
                    }
                mean /= double(diffs.size());
                return mean < 1.0;
            }(),
            10000);
        std::sort(diffs.begin(), diffs.end());
        // Percentiles by index in the sorted list: of 200000 differences p99 is the one at index
        // 198000, so at most 1999 pixels differ by more. They catch a few badly wrong pixels that
        // the mean would hide.
        const int p99 = diffs[diffs.size() * 99 / 100], p999 = diffs[diffs.size() * 999 / 1000];
        qInfo("loaded back against painted: mean %.3f, p99 %d, p99.9 %d", mean, p99, p999);
        QVERIFY2(mean <= 0.25 && p99 <= 2 && p999 <= 4, qPrintable(QString::number(mean)));
        key(Qt::Key_Z, Qt::ControlModifier);
        const QImage cleared = canvas()->snapshot();
        // Every byte has to be zero, alpha included: the undo goes back to the cleared canvas, not
        // to the strokes.
        QVERIFY(std::all_of(cleared.constBits(), cleared.constBits() + cleared.sizeInBytes(),
                            [](uchar b) { return b == 0; }));

        // The command line with that mask writes what the editor wrote.
        const QString renderer = QCoreApplication::applicationDirPath() + "/../brushveil";
        QVERIFY2(QFileInfo::exists(renderer), qPrintable(renderer));
        const QString rendered = dir.filePath("cli.png");
        QProcess cli;
        cli.start(renderer, {"render", photo, rendered, "--mask", mask});
        // False when the program cannot be started or runs longer than two minutes.
        QVERIFY(cli.waitForFinished(120000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        const QImage a = rgb(exported), b = rgb(rendered);
        QCOMPARE(a.size(), QSize(1500, 1000));
        // No tolerance here: PNG is lossless, so any differing pixel comes from the rendering.
        QVERIFY(a == b);
        QVERIFY(a != rgb(photo)); // the mask did blur something
    }

    void aMaskOfAnotherSizeIsScaledToThePhoto()
    {
        // A quarter-size mask, left half white: the left half of the photo is painted.
        QImage small(375, 250, QImage::Format_RGB32);
        small.fill(Qt::black);
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width() / 2; ++x)
                small.setPixel(x, y, qRgb(255, 255, 255));
        const QString path = dir.filePath("small.png");
        small.save(path);
        QVERIFY(s()->comforts()->loadMaskFrom(path));
        const QImage snap = canvas()->snapshot();
        const int w = snap.width(), h = snap.height();
        // Both samples lie a quarter of the width from the middle, clear of the border between
        // white and black, where scaling may blend the two.
        QCOMPARE(qAlpha(snap.pixel(w / 4, h / 2)), 255);
        QCOMPARE(qAlpha(snap.pixel(3 * w / 4, h / 2)), 0);
        QCOMPARE(qGreen(snap.pixel(w / 4, h / 2)), 255);
    }

    void unreadableMaskIsToldAndChangesNothing()
    {
        const QString path = dir.filePath("broken.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        const QImage before = canvas()->snapshot();
        QVERIFY(!s()->comforts()->loadMaskFrom(path));
        QMessageBox *alert = nullptr;
        // The refusal is returned at once, but the message box may take a few turns of the event
        // loop to show.
        QTRY_VERIFY((alert = f.window()->findChild<QMessageBox *>()) && alert->isVisible());
        QVERIFY(alert->informativeText().contains("broken.png"));
        alert->close();
        QCOMPARE(canvas()->snapshot(), before);
        QVERIFY(!s()->comforts()->canUndo());
    }
};

QTEST_MAIN(TestMaskFile)
#include "tst_gui_maskfile.moc"
