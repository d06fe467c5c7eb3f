// A photo of 16 bits a sample exported with a mask into the formats that keep 16 bits.
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/PhotoFile.h"

#include <QTemporaryDir>
#include <QTest>

class TestDepth : public QObject
{
    Q_OBJECT

private slots:
    void maskedExportKeepsSixteenBits_data();
    void maskedExportKeepsSixteenBits();
};

void TestDepth::maskedExportKeepsSixteenBits_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("keepRendering");
    QTest::newRow("TIFF") << "tiff" << false;
    QTest::newRow("PNG") << "png" << false;
    QTest::newRow("TIFF, rendering kept") << "tiff" << true;
}

void TestDepth::maskedExportKeepsSixteenBits()
{
    QFETCH(QString, extension);
    QFETCH(bool, keepRendering);
    QTemporaryDir dir;
    QImage photo(96, 64, QImage::Format_RGBX64);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y,
                                QColor::fromRgba64(quint16(x * 683 + 5), quint16(y * 1021 + 3),
                                                   quint16(40000 + x * y)));
    const QString input = dir.filePath(QStringLiteral("deep.tiff"));
    QVERIFY(photo.save(input));
    QImage mask(photo.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 16; y < 48; ++y)
        for (int x = 40; x < 90; ++x)
            mask.setPixel(x, y, qRgb(0, 255, 0));

    const std::shared_ptr<PhotoFile> file = PhotoFile::initWithFileUrl(input);
    QVERIFY(file);
    ExportPipeline::Request request;
    request.imageUrl = input;
    request.maskImage = mask;
    auto settings = SliderTable::recordAtStart();
    settings->setBlurAmount(60);
    request.settings = settings;
    request.writing = ExportPipeline::writingContext(*file, {extension}, extension, 1.0f);
    request.outputPath = dir.filePath(QStringLiteral("out.") + extension);
    request.keepRendering = keepRendering;
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));

    const QImage written(request.outputPath);
    QCOMPARE(written.depth(), 64);
    QCOMPARE(written.pixelColor(5, 5).rgba64(), photo.pixelColor(5, 5).rgba64());
    // Blurred where painted, in steps finer than 8 bits hold.
    const QRgba64 blurred = written.pixelColor(60, 30).rgba64();
    QVERIFY(blurred != photo.pixelColor(60, 30).rgba64());
    QVERIFY(blurred.red() % 257 != 0 || blurred.green() % 257 != 0 || blurred.blue() % 257 != 0);
}

QTEST_GUILESS_MAIN(TestDepth)
#include "tst_depth.moc"
