// Faces found by the renderer: they join the mask in both forms, whatever the stored layout;
// the written masks come back through --mask-dir to the same result; the options' mistakes.
#include "cli/RenderCommand.h"
#include "support/FaceScene.h"
#include "support/LabelledFaces.h"
#include "support/RenderRun.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Mean difference of the grey values of two pictures over `area`.
double meanDifference(const QImage &a, const QImage &b, const QRect &area)
{
    double sum = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence the <=. `area`
    // has to lie inside both pictures, since the same coordinates are read from each.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    // The mean is per pixel: a 2 x 2 area with differences 0, 4, 4 and 8 gives 16 / 4 = 4. The
    // width is cast first so that the product is formed in double and cannot overflow an int.
    return sum / (double(area.width()) * area.height());
}

// A file that is missing or cannot be decoded gives a null image, whose size is empty, so the size
// comparisons in the tests fail on it. In the grey format red() of a pixel is its grey value.
QImage readGrey(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

// initTestCase() builds one scene and its PNG, and the tests read both without changing them. The
// tests name their files and folders differently inside m_dir, so none meets the outputs or masks
// of another; a new test has to keep to that.
class TestFaceDetection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void facesAreBlurredInEveryLayout_data();
    void facesAreBlurredInEveryLayout();
    void facesJoinAGivenMask();
    void writtenMasksComeBackThroughTheMaskFolder();
    void anExistingMaskIsKeptUnlessOverwrite();
    void twoPhotosWouldWriteOneMask();
    void optionMistakes_data();
    void optionMistakes();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    FaceScene::Scene m_scene;
    QString m_photo; // the scene as a PNG, stored upright
};

void TestFaceDetection::initTestCase()
{
    QString error;
    const QList<QImage> pictures = LabelledFaces::read(LabelledFaces::defaultPath, &error);
    QVERIFY2(!pictures.isEmpty(), qPrintable(error));
    // mid() returns fewer pictures without complaint when fewer are there, but
    // facesAreBlurredInEveryLayout() expects the message "3 faces found", so the labelled set has
    // to give at least three.
    m_scene = FaceScene::make({960, 640}, pictures.mid(0, 3), 120);
    m_photo = path(QStringLiteral("people.png"));
    QVERIFY(TestPhotos::writePng(m_photo, m_scene.picture));
}

void TestFaceDetection::facesAreBlurredInEveryLayout_data()
{
    QTest::addColumn<int>("orientation");
    // The numbers are EXIF orientation values. 1 and 2 keep width and height, while 6 and 7 swap
    // them between the stored and the shown picture, so the 960 x 640 scene is stored as 640 x
    // 960.
    QTest::newRow("upright") << 1;
    QTest::newRow("mirrored") << 2;
    QTest::newRow("turned right") << 6;
    QTest::newRow("turned left and mirrored") << 7;
}

void TestFaceDetection::facesAreBlurredInEveryLayout()
{
    QFETCH(int, orientation);
    const QString input = path(QStringLiteral("stored-%1.png").arg(orientation));
    TestPhotos::Metadata metadata;
    metadata.orientation = orientation;
    // Pixels and tag have to agree: the picture is stored turned, and a reader that obeys the tag
    // shows the scene again. Otherwise the face rectangles used below would not fit the output.
    QVERIFY(TestPhotos::writePng(input, TestPhotos::toStoredLayout(m_scene.picture, orientation),
                                 metadata));
    const QString output = path(QStringLiteral("stored-%1-out.png").arg(orientation));
    const QString masks = path(QStringLiteral("layout-masks-%1").arg(orientation));
    const RenderRun run = render({input, output, QStringLiteral("--detect"),
                                  QStringLiteral("faces"), QStringLiteral("--write-mask"), masks});
    QCOMPARE(run.code, RenderExit::Success);
    QVERIFY2(run.err.contains(QStringLiteral("stored-%1.png: 3 faces found").arg(orientation)),
             qPrintable(run.err));

    const QImage shown = readShown(output);
    QCOMPARE(shown.size(), m_scene.picture.size());
    // Each rectangle is shrunk by 30 pixels on every side, so that the middle of the face is
    // measured and not its edge. A face 120 pixels wide would leave 60 columns.
    for (const QRect &face : m_scene.faces)
        QVERIFY2(
            meanDifference(shown, m_scene.picture, face.adjusted(30, 30, -30, -30)) > 4,
            qPrintable(QStringLiteral("face at %1,%2 not blurred").arg(face.x()).arg(face.y())));
    // Far from every face nothing changes.
    QCOMPARE(meanDifference(shown, m_scene.picture, QRect(0, 520, 960, 120)), 0.0);

    // The mask as shown: upright, the photo's size, white over the faces.
    const QImage mask =
        readGrey(QDir(masks).filePath(QStringLiteral("stored-%1.png").arg(orientation)));
    QCOMPARE(mask.size(), m_scene.picture.size());
    for (const QRect &face : m_scene.faces)
        QCOMPARE(mask.pixelColor(face.center()).red(), 255);
    QCOMPARE(mask.pixelColor(480, 600).red(), 0);
}

void TestFaceDetection::facesJoinAGivenMask()
{
    // A mask blurring the bottom band only; the faces join it.
    QImage band(96, 64, QImage::Format_RGB32);
    // The mask is a tenth of the photo's 960 x 640 each way, so its white rows 56 to 63 stand for
    // the photo's rows 560 to 639.
    band.fill(Qt::black);
    for (int y = 56; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            band.setPixel(x, y, qRgb(255, 255, 255));
    const QString maskFile = path(QStringLiteral("band.png"));
    QVERIFY(band.save(maskFile));
    const QString masks = path(QStringLiteral("joined"));
    const RenderRun run =
        render({QStringLiteral("--output-dir"), path(QStringLiteral("joined-out")),
                QStringLiteral("--mask"), maskFile, QStringLiteral("--detect"),
                QStringLiteral("faces"), QStringLiteral("--write-mask"), masks, m_photo});
    QCOMPARE(run.code, RenderExit::Success);
    QVERIFY2(run.err.contains(QRegularExpression(QStringLiteral(
                 "\\[1/1\\] .*people.png: written .*, 3 faces found, mask .*people.png"))),
             qPrintable(run.err));
    // Written at the given mask's own size, which the export and --mask-dir scale alike.
    const QImage mask = readGrey(QDir(masks).filePath(QStringLiteral("people.png")));
    QCOMPARE(mask.size(), band.size());
    QCOMPARE(mask.pixelColor(48, 60).red(), 255);
    QCOMPARE(mask.pixelColor(48, 50).red(), 0);
    // Dividing a QPoint rounds to whole pixels, so a face centred at (480, 204) in the photo is
    // looked up at (48, 20) in the mask.
    for (const QRect &face : m_scene.faces)
        QCOMPARE(mask.pixelColor(face.center() / 10).red(), 255);
}

void TestFaceDetection::writtenMasksComeBackThroughTheMaskFolder()
{
    const QString masks = path(QStringLiteral("review"));
    const QString firstStatus = path(QStringLiteral("first.jsonl"));
    // The first run finds the faces and writes the mask; the second gets that folder and no
    // --detect. Both write PNG, which keeps pixels exactly, so the two results can be compared
    // pixel by pixel further down.
    const RenderRun first = render(
        {QStringLiteral("--output-dir"), path(QStringLiteral("first")), QStringLiteral("--format"),
         QStringLiteral("png"), QStringLiteral("--detect"), QStringLiteral("faces"),
         QStringLiteral("--detect-scale"), QStringLiteral("1.6"), QStringLiteral("--write-mask"),
         masks, QStringLiteral("--status"), firstStatus, m_photo});
    QCOMPARE(first.code, RenderExit::Success);
    const QString againStatus = path(QStringLiteral("again.jsonl"));
    const RenderRun again =
        render({QStringLiteral("--output-dir"), path(QStringLiteral("again")),
                QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("--mask-dir"),
                masks, QStringLiteral("--status"), againStatus, m_photo});
    QCOMPARE(again.code, RenderExit::Success);
    QVERIFY(!again.err.contains(QLatin1String("faces found")));
    // The status line says how many faces were found, and only when they were looked for.
    const auto statusOf = [](const QString &file) {
        // Reading the first line is enough for a run over one photo. A file that cannot be opened
        // gives an empty object, and toInt(-1) then gives -1, which no count taken from the
        // message can equal.
        QFile lines(file);
        return lines.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(lines.readLine()).object()
                                               : QJsonObject();
    };
    const QRegularExpression found(QStringLiteral("(\\d+) faces? found"));
    const QRegularExpressionMatch said = found.match(first.err);
    QVERIFY2(said.hasMatch(), qPrintable(first.err));
    QCOMPARE(statusOf(firstStatus).value(QStringLiteral("faces")).toInt(-1),
             said.captured(1).toInt());
    QVERIFY(!statusOf(againStatus).contains(QStringLiteral("faces")));
    const QImage a = readShown(path(QStringLiteral("first/people-blurred.png")));
    const QImage b = readShown(path(QStringLiteral("again/people-blurred.png")));
    // Two null images compare equal, so without this check two missing outputs would pass as the
    // same result.
    QVERIFY(!a.isNull());
    QCOMPARE(a, b);
    // The larger scale reaches beyond the default's ellipse.
    const QImage mask = readGrey(QDir(masks).filePath(QStringLiteral("people.png")));
    const QRect face = m_scene.faces.first();
    // A step of 0.72 of the height down from the centre goes past the rectangle's lower edge,
    // which lies at about 0.5. For a face 200 pixels high the point is 144 below the centre, some
    // 44 beyond the edge.
    QCOMPARE(mask.pixelColor(face.center() + QPoint(0, int(face.height() * 0.72))).red(), 255);
}

void TestFaceDetection::anExistingMaskIsKeptUnlessOverwrite()
{
    const QString masks = path(QStringLiteral("kept"));
    QVERIFY(QDir().mkpath(masks));
    const QString reviewed = QDir(masks).filePath(QStringLiteral("people.png"));
    // At 40 x 30 this mask cannot be mistaken for one made for the 960 x 640 photo: the first
    // comparison shows that it was left alone, and the size after --overwrite shows that it was
    // replaced.
    QImage mine(40, 30, QImage::Format_Grayscale8);
    mine.fill(77);
    QVERIFY(mine.save(reviewed));
    const QStringList arguments{m_photo,
                                path(QStringLiteral("kept-out.png")),
                                QStringLiteral("--detect"),
                                QStringLiteral("faces"),
                                QStringLiteral("--write-mask"),
                                masks};
    RenderRun run = render(arguments);
    QCOMPARE(run.code, RenderExit::Success);
    QVERIFY2(run.err.contains(QLatin1String("kept the mask")), qPrintable(run.err));
    QCOMPARE(readGrey(reviewed), mine);

    run = render(arguments + QStringList{QStringLiteral("--overwrite")});
    QCOMPARE(run.code, RenderExit::Success);
    QCOMPARE(readGrey(reviewed).size(), m_scene.picture.size());
}

void TestFaceDetection::twoPhotosWouldWriteOneMask()
{
    // Both photos have the base name "people", and a mask takes that name with .png, so people.png
    // and people.jpg claim the same mask file.
    const QString jpeg = path(QStringLiteral("same/people.jpg"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("same"))));
    QVERIFY(TestPhotos::writeJpeg(jpeg, m_scene.picture));
    const QString masks = path(QStringLiteral("same-masks"));
    const RenderRun run = render({QStringLiteral("--output-dir"), path(QStringLiteral("same-out")),
                                  QStringLiteral("--write-mask"), masks, m_photo, jpeg});
    QCOMPARE(run.code, RenderExit::SomeFailed);
    QVERIFY2(run.err.contains(QLatin1String("is the mask of")), qPrintable(run.err));
    // The first is written with its mask (all sharp: nothing was painted or found).
    const QImage mask = readGrey(QDir(masks).filePath(QStringLiteral("people.png")));
    QCOMPARE(mask.size(), m_scene.picture.size());
    QCOMPARE(mask.pixelColor(480, 320).red(), 0);
}

void TestFaceDetection::optionMistakes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("not faces") << QStringList{QStringLiteral("--detect"), QStringLiteral("cats")}
                               << "--detect takes faces";
    QTest::newRow("scale without detect")
        << QStringList{QStringLiteral("--detect-scale"), QStringLiteral("2")}
        << "--detect-scale needs --detect faces";
    QTest::newRow("scale too large")
        << QStringList{QStringLiteral("--detect"), QStringLiteral("faces"),
                       QStringLiteral("--detect-scale"), QStringLiteral("3.5")}
        << "--detect-scale must lie between 1 and 3";
    QTest::newRow("scale not a number")
        << QStringList{QStringLiteral("--detect"), QStringLiteral("faces"),
                       QStringLiteral("--detect-scale"), QStringLiteral("big")}
        << "--detect-scale needs a number";
    QTest::newRow("mask folder empty")
        << QStringList{QStringLiteral("--write-mask"), QString()} << "--write-mask needs a folder";
}

void TestFaceDetection::optionMistakes()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QString output = path(QStringLiteral("mistake.png"));
    // The mistake follows a photo that can be read and a usable output path, so the usage error
    // has to come from the options. The last check shows that they are refused before an output is
    // written.
    const RenderRun run = render(QStringList{m_photo, output} + options);
    QCOMPARE(run.code, RenderExit::Usage);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(output));
}

// This main needs no display. The moc file is included below because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFaceDetection)
#include "tst_facedetection.moc"
