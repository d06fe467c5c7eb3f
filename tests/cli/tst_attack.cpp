// The attack by rendered candidates against each style, through the command line's own JPEG
// export: the fill and the pixelation keep it at chance, and the blur's known leaks stay where
// they are, so a weaker blur fails here. bench_attack prints every height.
#include "PlateAttack.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

class TestAttack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void identificationStaysWithinItsBound_data();
    void identificationStaysWithinItsBound();
};

void TestAttack::initTestCase()
{
    if (PlateAttack::fontFile().isEmpty())
        QFAIL("DejaVu Sans is missing: install fonts-dejavu-core");
}

void TestAttack::identificationStaysWithinItsBound_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("digitHeight");
    QTest::addColumn<float>("blur");
    QTest::addColumn<double>("highestRate");
    // Chance is 1 in 1,000; the fill and the pixelation may reach twice that.
    const double twiceChance = 2.0 / PlateAttack::kPlates;
    // At blur 60 the radius on the 2,000-pixel sheet is 24 pixels.
    QTest::newRow("fill, digits a radius high") << "fill" << 24 << 60.0f << twiceChance;
    QTest::newRow("pixelate, digits a radius high") << "pixelate" << 24 << 60.0f << twiceChance;
    QTest::newRow("pixelate, digits an eighth of a radius")
        << "pixelate" << 3 << 60.0f << twiceChance;
    // Known leaks of the blur as they are today (88.9, 44.5 and 24.0 %), a little above: a
    // weaker blur identifies more and fails. Up to three digit heights it identifies all.
    QTest::newRow("blur, radius 4 digit heights") << "blur" << 6 << 60.0f << 0.92;
    QTest::newRow("blur, radius 6 digit heights") << "blur" << 4 << 60.0f << 0.48;
    QTest::newRow("blur, radius 8 digit heights") << "blur" << 3 << 60.0f << 0.27;
}

void TestAttack::identificationStaysWithinItsBound()
{
    QFETCH(QString, style);
    QFETCH(int, digitHeight);
    QFETCH(float, blur);
    QFETCH(double, highestRate);
    QTemporaryDir folder(QStringLiteral(BV_TEST_TMP_DIR "/attack-XXXXXX"));
    QVERIFY(folder.isValid());
    const PlateAttack::Outcome outcome =
        PlateAttack::run({style, digitHeight, blur}, folder.path());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    qInfo("%s, digits %d px, blur %g: %.2f %% of %d identified in %.2f s", qPrintable(style),
          digitHeight, double(blur), outcome.rate * 100, outcome.trials, outcome.seconds);
    QVERIFY2(outcome.rate <= highestRate,
             qPrintable(QStringLiteral("%1 % identified, at most %2 % allowed")
                            .arg(outcome.rate * 100)
                            .arg(highestRate * 100)));
}

QTEST_MAIN(TestAttack)
#include "tst_attack.moc"
