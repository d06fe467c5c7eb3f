// The detector's quality on the labelled face subset: recall on the faces and false hits on the
// pictures that are not faces, at face widths from small to large.
#include "detect/CascadeFiles.h"
#include "detect/FaceDetector.h"
#include "support/LabelledFaces.h"

#include <QTest>

class TestFaceQuality : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recallAndFalseHits_data();
    void recallAndFalseHits();

private:
    std::shared_ptr<FaceDetector> m_detector;
    QList<QImage> m_pictures;
};

void TestFaceQuality::initTestCase()
{
    QString error;
    const std::optional<CascadeFiles::Paths> paths = CascadeFiles::locate({}, &error);
    QVERIFY2(paths, qPrintable(error));
    m_detector = FaceDetector::load(*paths, &error);
    QVERIFY2(m_detector, qPrintable(error));
    m_pictures = LabelledFaces::read(LabelledFaces::defaultPath, &error);
    QVERIFY2(!m_pictures.isEmpty(), qPrintable(error));
    QCOMPARE(m_pictures.size(), 2 * LabelledFaces::faceCount);
}

void TestFaceQuality::recallAndFalseHits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("minimumRecall"); // faces found of 100
    QTest::addColumn<int>("maximumFalseHits");
    // At least the targets, and above the best single cascade's recall (90, 93, 91 %).
    // Below the targets' widths, faces found on the full-size copy rather than a halved one.
    QTest::newRow("32 px") << 32 << 90 << 1;
    QTest::newRow("48 px") << 48 << 91 << 1;
    QTest::newRow("96 px") << 96 << 95 << 1;
    QTest::newRow("192 px") << 192 << 92 << 1;
}

void TestFaceQuality::recallAndFalseHits()
{
    QFETCH(int, width);
    QFETCH(int, minimumRecall);
    QFETCH(int, maximumFalseHits);
    const QRectF face(width / 4, width / 4, width, width);
    int found = 0, falseHits = 0;
    QStringList missed;
    for (qsizetype i = 0; i < m_pictures.size(); ++i) {
        const FaceSearch search =
            m_detector->findBoxes(LabelledFaces::presented(m_pictures.at(i), width));
        QVERIFY2(!search.problem, qPrintable(search.problem.message));
        if (i >= LabelledFaces::faceCount) {
            falseHits += search.boxes.empty() ? 0 : 1;
            continue;
        }
        // A hit is centred on the face and about its size; a box beside it would blur the
        // wrong place.
        const bool hit =
            std::any_of(search.boxes.begin(), search.boxes.end(), [&](const QRectF &b) {
                return face.contains(b.center()) && b.width() >= 0.5 * width &&
                       b.width() <= 2.0 * width;
            });
        if (hit)
            ++found;
        else
            missed << QString::number(i);
    }
    qInfo("face width %d: recall %d %%, %d false hits on %d non-faces (missed: %s)", width, found,
          falseHits, LabelledFaces::faceCount, qPrintable(missed.join(u' ')));
    QVERIFY2(found >= minimumRecall, qPrintable(QStringLiteral("recall %1 %%").arg(found)));
    QVERIFY2(falseHits <= maximumFalseHits,
             qPrintable(QStringLiteral("%1 false hits").arg(falseHits)));
}

QTEST_GUILESS_MAIN(TestFaceQuality)
#include "tst_facequality.moc"
