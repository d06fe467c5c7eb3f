// A photo of 16 bits a sample exported with a mask into the formats that keep 16 bits.
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/PhotoFile.h"

#include <QTemporaryDir>
#include <QTest>

// Exports a 16-bit picture with a green mask through the export pipeline and reads the written
// file back to see that it still holds 16 bits a sample. The data slot names the output format,
// whether the rendering is kept and one slider to move; the test slot builds the photo and the
// mask, fills the request and runs it. Two pixels decide the outcome: one outside the mask, which
// keeps its exact value unless in-focus brightness is moved, and one inside, which has to come out
// blurred.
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
    QTest::addColumn<int>("slider"); // an adjustment moved, or -1
    QTest::addColumn<float>("value");
    using SliderTable::Slider;
    QTest::newRow("TIFF") << "tiff" << false << -1 << 0.0f;
    QTest::newRow("PNG") << "png" << false << -1 << 0.0f;
    QTest::newRow("TIFF, rendering kept") << "tiff" << true << -1 << 0.0f;
    QTest::newRow("TIFF, contrast") << "tiff" << false << int(Slider::Contrast) << 50.0f;
    QTest::newRow("PNG, vignette") << "png" << false << int(Slider::Vignette) << 0.3f;
    QTest::newRow("PNG, in-focus brightness")
        << "png" << false << int(Slider::InFocusBrightness) << 30.0f;
}

void TestDepth::maskedExportKeepsSixteenBits()
{
    QFETCH(QString, extension);
    QFETCH(bool, keepRendering);
    QFETCH(int, slider);
    QFETCH(float, value);
    QTemporaryDir dir;
    QImage photo(96, 64, QImage::Format_RGBX64);
    // The ramps stay within 16 bits: red ends at 95 * 683 + 5 = 64890, green at 63 * 1021 + 3 =
    // 64326 and blue at 40000 + 95 * 63 = 45985.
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
    // -1 leaves the starting record with nothing but its blur changed; 0 would pass as a slider.
    if (slider >= 0)
        SliderTable::captureInto(*settings, SliderTable::Slider(slider), value);
    request.settings = settings;
    request.writing = ExportPipeline::writingContext(*file, {extension}, extension, 1.0f);
    request.outputPath = dir.filePath(QStringLiteral("out.") + extension);
    request.keepRendering = keepRendering;
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));

    const QImage written(request.outputPath);
    QCOMPARE(written.depth(), 64);
    // An 8-bit level v widens to v * 257, so a sample that is no multiple of 257 was not widened
    // from 8 bits: 3420, the photo's red at (5, 5), leaves 79.
    const auto fine = [](QRgba64 c) {
        return c.red() % 257 != 0 || c.green() % 257 != 0 || c.blue() % 257 != 0;
    };
    // Unpainted: the photo's own values, or brightened in steps finer than 8 bits hold.
    const QRgba64 unpainted = written.pixelColor(5, 5).rgba64();
    if (slider == int(SliderTable::Slider::InFocusBrightness)) {
        QVERIFY(unpainted.green() > photo.pixelColor(5, 5).rgba64().green());
        QVERIFY(fine(unpainted));
    } else {
        QCOMPARE(unpainted, photo.pixelColor(5, 5).rgba64());
    }
    // Blurred where painted, in steps finer than 8 bits hold.
    const QRgba64 blurred = written.pixelColor(60, 30).rgba64();
    // (60, 30) lies 14 pixels or more inside the painted rectangle, x 40 to 89 and y 16 to 47.
    QVERIFY(blurred != photo.pixelColor(60, 30).rgba64());
    QVERIFY(fine(blurred));
}

QTEST_GUILESS_MAIN(TestDepth)
#include "tst_depth.moc"
