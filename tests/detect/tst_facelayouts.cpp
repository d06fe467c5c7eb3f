// The same faces at the same places of the upright photo whatever layout the file stores,
// however many searches run at once and however many cores a search may use.
#include "detect/CascadeFiles.h"
#include "detect/FaceDetector.h"
#include "imagefiles/ImageSource.h"
#include "support/FaceScene.h"
#include "support/LabelledFaces.h"
#include "support/TestPhotos.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {

QString describe(const std::vector<QRectF> &boxes)
{
    QStringList parts;
    for (const QRectF &b : boxes)
        parts << QStringLiteral("%1,%2 %3x%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
    return parts.join(QStringLiteral("; "));
}

// The same boxes to within `share` of each one's width.
bool closeTo(const std::vector<QRectF> &a, const std::vector<QRectF> &b, double share)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const QRectF &p = a[i], &q = b[i];
        const double tolerance = share * q.width();
        if (std::abs(p.left() - q.left()) > tolerance || std::abs(p.top() - q.top()) > tolerance ||
            std::abs(p.right() - q.right()) > tolerance ||
            std::abs(p.bottom() - q.bottom()) > tolerance)
            return false;
    }
    return true;
}

// The scene every run searches: five labelled faces on a grainy picture larger than the copy
// searched.
FaceScene::Scene makeScene(QString *error)
{
    const QList<QImage> pictures = LabelledFaces::read(LabelledFaces::defaultPath, error);
    if (pictures.isEmpty())
        return {};
    return FaceScene::make({2000, 1400}, pictures.mid(0, 5), 180);
}

// The boxes of the scene, one line, as the run on a single core prints them.
int printBoxes()
{
    QString error;
    const FaceScene::Scene scene = makeScene(&error);
    const std::shared_ptr<FaceDetector> detector = FaceDetector::loadConfigured(&error);
    if (scene.picture.isNull() || !detector) {
        qWarning("%s", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(describe(detector->find(scene.picture).boxes)));
    return 0;
}

} // namespace

class TestFaceLayouts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameFacesInEveryStoredLayout_data();
    void sameFacesInEveryStoredLayout();
    void sameFacesOnManyThreadsAtOnce();
    void sameFacesOnOtherThreadCounts_data();
    void sameFacesOnOtherThreadCounts();

private:
    std::shared_ptr<FaceDetector> m_detector;
    FaceScene::Scene m_scene;
    std::vector<QRectF> m_upright; // the boxes of the picture as stored upright
    QTemporaryDir m_dir;
};

void TestFaceLayouts::initTestCase()
{
    QString error;
    const std::optional<CascadeFiles::Paths> paths = CascadeFiles::locate({}, &error);
    QVERIFY2(paths, qPrintable(error));
    m_detector = FaceDetector::load(*paths, &error);
    QVERIFY2(m_detector, qPrintable(error));
    // Larger than the search's copy, so the boxes are mapped back from a scaled one.
    m_scene = makeScene(&error);
    QVERIFY2(!m_scene.picture.isNull(), qPrintable(error));

    const QString path = m_dir.filePath(QStringLiteral("upright.png"));
    QVERIFY(TestPhotos::writePng(path, m_scene.picture));
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path);
    QVERIFY(source);
    const FaceSearch search = m_detector->find(*source);
    QVERIFY2(!search.problem, qPrintable(search.problem.message));
    QCOMPARE(search.photoSize, m_scene.picture.size());
    m_upright = search.boxes;
    QCOMPARE(m_upright.size(), size_t(m_scene.faces.size()));
    for (const QRect &face : m_scene.faces)
        QVERIFY2(std::count_if(
                     m_upright.begin(), m_upright.end(),
                     [&](const QRectF &box) { return face.contains(box.center().toPoint()); }) == 1,
                 qPrintable(describe(m_upright)));
}

void TestFaceLayouts::sameFacesInEveryStoredLayout_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

void TestFaceLayouts::sameFacesInEveryStoredLayout()
{
    QFETCH(int, orientation);
    const QString path = m_dir.filePath(QStringLiteral("stored-%1.png").arg(orientation));
    TestPhotos::Metadata metadata;
    metadata.orientation = orientation;
    QVERIFY(TestPhotos::writePng(path, TestPhotos::toStoredLayout(m_scene.picture, orientation),
                                 metadata));
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path);
    QVERIFY(source);
    const FaceSearch search = m_detector->find(*source);
    QVERIFY2(!search.problem, qPrintable(search.problem.message));
    QCOMPARE(search.photoSize, m_scene.picture.size());
    // The copy is scaled from another layout, so a pixel or two of the photo may differ.
    QVERIFY2(
        closeTo(search.boxes, m_upright, 4.0),
        qPrintable(describe(search.boxes) + QStringLiteral(" against ") + describe(m_upright)));
}

void TestFaceLayouts::sameFacesOnManyThreadsAtOnce()
{
    const std::vector<QRectF> alone = m_detector->find(m_scene.picture).boxes;
    QCOMPARE(alone.size(), size_t(m_scene.faces.size()));
    const QList<int> runs{0, 1, 2, 3, 4, 5, 6, 7};
    const QList<std::vector<QRectF>> found = QtConcurrent::blockingMapped(
        runs, [this](int) { return m_detector->find(m_scene.picture).boxes; });
    for (const std::vector<QRectF> &boxes : found)
        QVERIFY2(boxes == alone,
                 qPrintable(describe(boxes) + QStringLiteral(" against ") + describe(alone)));
}

void TestFaceLayouts::sameFacesOnOtherThreadCounts_data()
{
    // Each count cuts the scales into other runs; one thread searches each pass in one go.
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("oneCore");
    QTest::newRow("one core, one thread") << 1 << true;
    QTest::newRow("3 threads") << 3 << false;
}

void TestFaceLayouts::sameFacesOnOtherThreadCounts()
{
    QFETCH(int, threads);
    QFETCH(bool, oneCore);
    // This program again, with that many OpenCV threads.
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENCV_FOR_THREADS_NUM"), QString::number(threads));
    run.setProcessEnvironment(environment);
    const QStringList arguments{QStringLiteral("--print-boxes")};
    if (!oneCore || taskset.isEmpty())
        run.start(QCoreApplication::applicationFilePath(), arguments);
    else
        run.start(taskset, QStringList{QStringLiteral("-c"), QStringLiteral("0"),
                                       QCoreApplication::applicationFilePath()} +
                               arguments);
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(QString::fromLatin1(run.readAllStandardOutput()).trimmed(),
             describe(m_detector->find(m_scene.picture).boxes));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--print-boxes") == 0)
        return printBoxes();
    TestFaceLayouts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_facelayouts.moc"
