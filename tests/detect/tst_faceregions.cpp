// What a found face becomes in the mask, and where the cascades are looked for.
#include "detect/CascadeFiles.h"
#include "detect/FaceRegions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFaceRegions : public QObject
{
    Q_OBJECT

private slots:
    void ellipseCoversTheGrownBox();
    void paintedAtTheMasksOwnScaleKeepingWhatItHeld();
    void cascadeFolder_data();
    void cascadeFolder();
};

// The box's centre (120, 230) must stay put while 40 x 60 grows by 1.5 to 60 x 90, which puts the
// top left at (90, 185).
void TestFaceRegions::ellipseCoversTheGrownBox()
{
    const QRectF box(100, 200, 40, 60);
    const QRectF ellipse = FaceRegions::ellipseAround(box, 1.5);
    QCOMPARE(ellipse, QRectF(90, 185, 60, 90));
    QVERIFY(FaceRegions::contains(ellipse, box.center()));
    // This point is 29 left of the centre with a half width of 30, so just inside. The next one
    // lies within the bounding rectangle but outside the curve, which a plain rectangle test would
    // get wrong.
    QVERIFY(FaceRegions::contains(ellipse, QPointF(91, 230)));
    QVERIFY(!FaceRegions::contains(ellipse, ellipse.topLeft() + QPointF(2, 2)));
    QVERIFY(!FaceRegions::contains(QRectF(), QPointF()));
}

void TestFaceRegions::paintedAtTheMasksOwnScaleKeepingWhatItHeld()
{
    // A mask at half the photo's size, already painted grey on its left column.
    QImage mask(200, 100, QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < mask.height(); ++y)
        mask.scanLine(y)[0] = 90;
    // In mask pixels this becomes x 100 to 200 and y 0 to 100, centred on (150, 50); the pixels
    // checked below are in that scale.
    const QRectF ellipse(200, 0, 200, 200); // the photo's right half, 400 x 200
    FaceRegions::paint(mask, {ellipse}, QSize(400, 200));
    QCOMPARE(mask.format(), QImage::Format_Grayscale8);
    QCOMPARE(mask.pixelColor(150, 50).red(), 255); // the centre, at half scale
    QCOMPARE(mask.pixelColor(60, 50).red(), 0);
    QCOMPARE(mask.pixelColor(101, 2).red(), 0); // outside the ellipse in its box's corner
    QCOMPARE(mask.pixelColor(0, 50).red(), 90);
    // A rim pixel only ever gains weight.
    int rim = 0;
    // Row 10 crosses the ellipse's edge once on each side, so a smooth edge leaves at least two
    // partly covered pixels, while a hard one would leave none.
    for (int x = 100; x < 200; ++x) {
        const int value = mask.pixelColor(x, 10).red();
        rim += value > 0 && value < 255 ? 1 : 0;
    }
    QVERIFY(rim >= 2);

    // Without an existing mask the result takes the photo's own size, so the centre is now checked
    // at (300, 100) rather than at half scale.
    const QImage alone = FaceRegions::mask(QSize(400, 200), {ellipse});
    QCOMPARE(alone.size(), QSize(400, 200));
    QCOMPARE(alone.pixelColor(300, 100).red(), 255);
    QCOMPARE(alone.pixelColor(100, 100).red(), 0);
}

void TestFaceRegions::cascadeFolder_data()
{
    QTest::addColumn<QString>("layout"); // where the files go in the folder; empty: none
    QTest::addColumn<bool>("found");
    QTest::newRow("flat") << "flat" << true;
    QTest::newRow("installed layout") << "subfolders" << true;
    QTest::newRow("empty folder") << "" << false;
    QTest::newRow("no such folder") << "missing" << false;
}

void TestFaceRegions::cascadeFolder()
{
    QFETCH(QString, layout);
    QFETCH(bool, found);
    QString error;
    // An empty folder argument finds the installed cascades, which serve as the source of the
    // links below; the test fails here if there are none.
    const std::optional<CascadeFiles::Paths> installed = CascadeFiles::locate({}, &error);
    QVERIFY2(installed, qPrintable(error));

    QTemporaryDir dir;
    QString folder = dir.path();
    for (const QString &file :
         {installed->frontal, installed->frontalAlt, installed->frontalLbp, installed->profile}) {
        const QString name = QFileInfo(file).fileName();
        if (layout == QLatin1String("flat")) {
            QVERIFY(QFile::link(file, dir.filePath(name)));
        } else if (layout == QLatin1String("subfolders")) {
            // Keeps the name of the folder each installed file sits in, so the temporary folder
            // mirrors the installed arrangement.
            const QString sub = QFileInfo(file).dir().dirName();
            QVERIFY(QDir(folder).mkpath(sub));
            QVERIFY(QFile::link(file, dir.filePath(sub + u'/' + name)));
        }
    }
    // This path is never created, unlike the empty layout, where the folder exists but holds no
    // files.
    if (layout == QLatin1String("missing"))
        folder = dir.filePath(QStringLiteral("nowhere"));
    // Clears what the first lookup may have left, so the message checked below can only come from
    // the second.
    error.clear();
    const std::optional<CascadeFiles::Paths> paths = CascadeFiles::locate(folder, &error);
    QCOMPARE(bool(paths), found);
    if (found)
        QVERIFY(paths->frontal.startsWith(dir.path()) && paths->profile.startsWith(dir.path()));
    else
        QVERIFY2(error.contains(folder), qPrintable(error)); // never the installed ones instead
}

QTEST_GUILESS_MAIN(TestFaceRegions)
#include "tst_faceregions.moc"
