// Find Faces in the editor on real events: the faces painted as one edit with their count, the
// review (a click takes a face out, undo brings it back), the export of the reviewed mask, and
// the remembered choice to search every new photo.
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "paint/AKPaintView.h"
#include "screen/FaceFinder.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenComforts.h"
#include "support/FaceScene.h"
#include "support/LabelledFaces.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

// QDesktopServices calls its handler by slot name through the meta-object, so this needs Q_OBJECT
// and a slot named `open` that takes a QUrl. The empty body makes opening a file URL do nothing on
// the desktop.
class Swallow : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl &) {}
};

class TestFindFaces : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;
    Swallow swallow;
    // Built once in initTestCase and only read by the tests. The rectangles in `scene.faces` are
    // in photo pixels, so they go through onCanvas before any mouse event or mask lookup.
    FaceScene::Scene scene;
    QString photo;

    MainScreenVC *s() const { return f.screen(); }
    AKPaintView *canvas() const { return s()->paintView(); }
    FaceFinder *finder() const { return s()->comforts()->faceFinder(); }
    QLabel *count() const { return f.window()->findChild<QLabel *>("txtFacesFound"); }
    // A point of the photo where the canvas shows it.
    QPoint onCanvas(QPoint photoPoint) const
    {
        // Multiplies before dividing, because these are integers and the ratio alone would be cut
        // to a whole number. On a canvas 600 wide, x = 300 of a 1200 wide photo lands at 300 * 600
        // / 1200 = 150.
        return QPoint(photoPoint.x() * canvas()->width() / scene.picture.width(),
                      photoPoint.y() * canvas()->height() / scene.picture.height());
    }
    // Coverage of the canvas mask under a photo point, read from the green channel: 0 where
    // nothing is painted, 255 where it is fully covered.
    int coverageAt(QPoint photoPoint) const
    {
        return qGreen(s()->comforts()->canvasMask().pixel(onCanvas(photoPoint)));
    }
    void findAndWait()
    {
        // The spy must exist before the key press, or it could miss the signal.
        QSignalSpy finished(finder(), &FaceFinder::searchFinished);
        f.key(Qt::Key_F);
        // Searched off the main thread, the screen busy meanwhile.
        QVERIFY(s()->screenState()->isBusy());
        QVERIFY(!f.window()->findChild<QPushButton *>("btnFindFaces")->isEnabled());
        QVERIFY(finished.wait(30000));
        QVERIFY(!s()->screenState()->isBusy());
        // The signal's first argument is the number of faces found, which has to match the three
        // that initTestCase places in the scene.
        QCOMPARE(finished.first().first().toInt(), 3);
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QDesktopServices::setUrlHandler("file", &swallow, "open");
        QString error;
        const QList<QImage> faces = LabelledFaces::read(LabelledFaces::defaultPath, &error);
        QVERIFY2(!faces.isEmpty(), qPrintable(error));
        // At most three faces go into the picture; the counts of 3 and 2 in the tests rest on
        // this.
        scene = FaceScene::make({1200, 800}, faces.mid(0, 3), 150);
        photo = dir.filePath("people.png");
        QVERIFY(scene.picture.save(photo));
    }
    // Each test gets a newly launched editor with the photo already open. Focus goes to the view
    // last, so that the shortcuts sent by the tests reach it.
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        s()->view()->setFocus();
    }
    void cleanup() { f.shutDown(); }

    void findFacesPaintsThemAsOneEdit()
    {
        QVERIFY(count() && count()->text().isEmpty());
        QPushButton *button = f.window()->findChild<QPushButton *>("btnFindFaces");
        QVERIFY(button && button->isVisible() && button->isEnabled());
        QCOMPARE(button->accessibleName(), QStringLiteral("Find Faces"));
        findAndWait();
        QCOMPARE(count()->text(), QStringLiteral("3 faces found"));
        for (const QRect &face : scene.faces)
            QCOMPARE(coverageAt(face.center()), 255);
        QCOMPARE(coverageAt(QPoint(600, 700)), 0);
        QCOMPARE(finder()->regions().size(), size_t(3));
        QVERIFY(f.window()->findChild<QWidget *>("faceOutlines")->isVisible());

        // One undo takes all three out, with their outlines.
        f.key(Qt::Key_Z, Qt::ControlModifier);
        for (const QRect &face : scene.faces)
            QCOMPARE(coverageAt(face.center()), 0);
        QVERIFY(finder()->regions().empty());
        QVERIFY(!f.window()->findChild<QWidget *>("faceOutlines")->isVisible());
    }

    void aClickTakesOneOutAndUndoBringsItBack()
    {
        // A dab painted before the search stays where the face is taken out; the rest of the
        // face's region goes back to sharp.
        const QPoint first = scene.faces.at(0).center();
        // 70 photo pixels below the centre is beyond the dab but inside the face's region.
        // Coverage here therefore tells the region apart from the dab: 0 after the dab, 255 after
        // the search, 0 again once the face is taken out.
        const QPoint rim = first + QPoint(0, 70);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, onCanvas(first));
        QTRY_VERIFY(coverageAt(first) > 0);
        // The dab's own strength is kept for comparison, since a single click need not reach 255.
        const int dab = coverageAt(first);
        QCOMPARE(coverageAt(rim), 0);
        findAndWait();
        QCOMPARE(coverageAt(rim), 255);
        // Dragged a little before the release: the click still only takes the face out.
        const int steps = int(canvas()->arrDrawedPoints()->size());
        QTest::mousePress(canvas(), Qt::LeftButton, {}, onCanvas(first));
        QTest::mouseMove(canvas(), onCanvas(first + QPoint(20, 0)));
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, onCanvas(first + QPoint(20, 0)));
        QTRY_COMPARE(coverageAt(rim), 0);
        QCOMPARE(coverageAt(first), dab);
        // Exactly one more step: the removal is an edit of its own, and the 20 pixel drag adds no
        // stroke.
        QCOMPARE(int(canvas()->arrDrawedPoints()->size()), steps + 1);
        QCOMPARE(coverageAt(scene.faces.at(1).center()), 255);
        QCOMPARE(finder()->regions().size(), size_t(2));
        // A click outside every face paints as ever.
        const QPoint elsewhere(600, 700);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, onCanvas(elsewhere));
        QTRY_VERIFY(coverageAt(elsewhere) > 0);
        QCOMPARE(finder()->regions().size(), size_t(2));

        // Undo runs newest first, so the dab outside the faces goes before the removal. The face's
        // centre then returns to 255, not just to the dab's value, because the whole region is
        // back.
        f.key(Qt::Key_Z, Qt::ControlModifier); // the dab
        f.key(Qt::Key_Z, Qt::ControlModifier); // the removal
        QCOMPARE(coverageAt(rim), 255);
        QCOMPARE(coverageAt(first), 255);
        QCOMPARE(coverageAt(elsewhere), 0);
        QCOMPARE(finder()->regions().size(), size_t(3));
    }

    void theExportBlursTheReviewedMask()
    {
        findAndWait();
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, onCanvas(scene.faces.at(0).center()));
        QTRY_COMPARE(finder()->regions().size(), size_t(2));

        const QString exported = dir.filePath("reviewed.png");
        QTest::mouseClick(part<IMGButton>(s(), "btnExport"), Qt::LeftButton);
        QFileDialog *save = nullptr;
        QTRY_VERIFY((save = f.window()->findChild<QFileDialog *>("savePanel")) &&
                    save->isVisible());
        // The index comes from the export flow's own format list, so the combo box has to show the
        // formats in that same order. PNG is lossless, which the exact comparison with the source
        // picture below depends on.
        save->findChild<QComboBox *>("btnPopupFileFormat")
            ->setCurrentIndex(int(s()->exportFlow()->formats().indexOf("png")));
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        save->findChild<QLineEdit *>("fileNameEdit")->setText(exported);
        // QFileDialog::accept is protected, while QDialog::accept is public and virtual; the cast
        // reaches the dialog's own override.
        static_cast<QDialog *>(save)->accept();
        QVERIFY(done.wait(60000) && done.first().first().toBool());

        const QImage written = QImage(exported).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(written.size(), scene.picture.size());
        // Mean absolute gray difference per pixel between the export and the source, with 40
        // pixels trimmed from each side to stay clear of the region's edge. A 150 by 150 face
        // leaves 70 by 70, or 4900 pixels; a sum of 14700 gives 3, which is not yet enough for the
        // checks below. QRect's right and bottom are inclusive, hence `<=`.
        const auto changed = [&](const QRect &face) {
            double sum = 0;
            const QRect inner = face.adjusted(40, 40, -40, -40);
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x)
                    sum += std::abs(qGray(written.pixel(x, y)) - qGray(scene.picture.pixel(x, y)));
            return sum / (inner.width() * inner.height());
        };
        // A mean of absolute differences is zero only if every gray value inside matches.
        QCOMPARE(changed(scene.faces.at(0)), 0.0); // taken out in the review: sharp
        QVERIFY(changed(scene.faces.at(1)) > 3);
        QVERIFY(changed(scene.faces.at(2)) > 3);
    }

    void everyNewPhotoWhenChosen()
    {
        QAction *onOpen = s()->comforts()->actions()->action(ScreenActions::FindFacesOnOpen);
        QVERIFY(!onOpen->isChecked()); // off at first
        onOpen->trigger();
        QVERIFY(FaceFinder::searchesEveryNewPhoto());

        // No key is pressed from here on: opening the photo again has to start the search by
        // itself.
        QSignalSpy finished(finder(), &FaceFinder::searchFinished);
        s()->photoDraggedWithPath(photo);
        QVERIFY(finished.wait(30000));
        QTRY_COMPARE(count()->text(), QStringLiteral("3 faces found"));
        QCOMPARE(coverageAt(scene.faces.at(2).center()), 255);
        // Switches the remembered choice off again, as the check at the top of this test expects
        // to find it.
        onOpen->trigger();
        QVERIFY(!FaceFinder::searchesEveryNewPhoto());
    }
};

// Runs initTestCase once, then init, one test and cleanup in turn, in the order the slots are
// declared.
QTEST_MAIN(TestFindFaces)
#include "tst_gui_findfaces.moc"
