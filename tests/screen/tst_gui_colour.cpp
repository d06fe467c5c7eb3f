#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/ImageView.h"
#include "imagefiles/FileUtils.h"
#include "support/ExportSteps.h"

#include <QColorSpace>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace ExportSteps;

// Before the application object, which makes GLib read the XDG folders.
static const bool desktopReady = setUpDesktop();

// A photo of a wide-gamut or CMYK source shows on the (sRGB) screen in the colours its export
// shows: converted where the export converts (BMP, and any output of CMYK inks), and as its
// profile shows them where the export keeps the source's pixels and profile (PNG).
class TestColour : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }

    // Saturated colour waves, where the gamuts part most, in a profile other than sRGB.
    static QString widePhoto(const QString &path, QSize size, QColorSpace::NamedColorSpace space)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const double u = double(x) / size.width(), v = double(y) / size.height();
                line[x] = qRgb(int(127 + 120 * std::sin(u * 11 + v * 2)),
                               int(127 + 120 * std::sin(v * 13 - u * 3)),
                               int(127 + 120 * std::cos((u + v) * 7)));
            }
        }
        image.setColorSpace(QColorSpace(space));
        return image.save(path) ? path : QString();
    }

    // The same waves in print inks through a CMYK profile, embedded, as a print shop's
    // ImageMagick makes them: a JPEG, or a TIFF of 16 bits in tiles.
    static QString cmykPhoto(const QString &path, QSize size)
    {
        const QString waves = path + QStringLiteral(".png");
        const QString icc = QStringLiteral("/usr/share/color/icc/ghostscript/");
        if (widePhoto(waves, size, QColorSpace::SRgb).isEmpty() ||
            !QFile::exists(icc + QStringLiteral("default_cmyk.icc")))
            return {};
        QStringList arguments{waves, QStringLiteral("-profile"), icc + QStringLiteral("srgb.icc"),
                              QStringLiteral("-profile"), icc + QStringLiteral("default_cmyk.icc")};
        if (path.endsWith(QLatin1String(".tif")))
            arguments << QStringLiteral("-depth") << QStringLiteral("16")
                      << QStringLiteral("-define") << QStringLiteral("tiff:tile-geometry=256x256")
                      << QStringLiteral("-compress") << QStringLiteral("zip");
        return QProcess::execute(QStringLiteral("convert"), arguments << path) == 0 ? path
                                                                                    : QString();
    }

    // Mean and 99th percentile of the channel differences of two pictures of one size.
    static std::pair<double, int> differences(const QImage &a, const QImage &b)
    {
        std::vector<int> diffs;
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                for (int d : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))}) {
                    diffs.push_back(d);
                    sum += d;
                }
            }
        const auto at = diffs.begin() + long(diffs.size() * 99 / 100);
        std::nth_element(diffs.begin(), at, diffs.end());
        return {sum / double(diffs.size()), *at};
    }

    // A written file as a colour-managed viewer shows it on an sRGB screen.
    static QImage shownInSrgb(const QString &path)
    {
        QImage image(path);
        if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb)
            image.convertToColorSpace(QColorSpace::SRgb);
        image.setColorSpace(QColorSpace());
        return image.convertToFormat(QImage::Format_RGB32);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(desktopReady);
        prepareTestEnvironment();
    }
    void init() { f.launch(); }
    void cleanup() { f.shutDown(); }

    void previewShowsTheExportsColours_data()
    {
        QTest::addColumn<QString>("source"); // its extension: how the profile is carried
        QTest::addColumn<int>("space");      // 0: CMYK inks
        QTest::addColumn<QString>("format");
        QTest::newRow("Adobe RGB PNG into BMP")
            << "png" << int(QColorSpace::AdobeRgb) << QStringLiteral("bmp");
        QTest::newRow("Display P3 JPEG into BMP")
            << "jpg" << int(QColorSpace::DisplayP3) << QStringLiteral("bmp");
        QTest::newRow("Adobe RGB PNG into PNG, profile kept")
            << "png" << int(QColorSpace::AdobeRgb) << QStringLiteral("png");
        QTest::newRow("CMYK JPEG into BMP") << "jpg" << 0 << QStringLiteral("bmp");
        QTest::newRow("CMYK TIFF of 16 bits in tiles into TIFF")
            << "tif" << 0 << QStringLiteral("tif");
    }
    void previewShowsTheExportsColours()
    {
        QFETCH(QString, source);
        QFETCH(int, space);
        QFETCH(QString, format);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString path = dir.filePath(name + '.' + source);
        const QString photo =
            space ? widePhoto(path, {1600, 1000}, QColorSpace::NamedColorSpace(space))
                  : cmykPhoto(path, {1600, 1000});
        if (photo.isEmpty() && !space)
            QSKIP("no CMYK profile (libgs-common) or no ImageMagick");
        QVERIFY(!photo.isEmpty());
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        QVERIFY(stroke(f, QPoint(w / 5, h / 3), QPoint(4 * w / 5, 2 * h / 3)));
        f.waitForPreviewIdle();
        const QImage preview =
            part<ImageView>(s(), "imgvwAfterBokesh")->image().convertToFormat(QImage::Format_RGB32);

        const QString target = dir.filePath(name + "-out." + format);
        QVERIFY(exportThroughPanel(f, target, format.toLatin1().constData()));
        const FileUtils &utils = FileUtils::sharedUtils();
        const QImage written = utils.scaleImage(shownInSrgb(target), QSizeF(preview.size()))
                                   .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(written.size(), preview.size());
        const auto [mean, p99] = differences(preview, written);
        qInfo("preview against the export as shown: mean %.3f, p99 %d", mean, p99);
        QVERIFY2(mean <= 1.0 && p99 <= 4, qPrintable(QString::number(mean)));

        // The source's own numbers, unconverted (inks by the plain formula, as ImageMagick's
        // colour-space change without the profile gives them), are far from both: the row can
        // tell.
        const QString plain = photo + QStringLiteral("-plain.png");
        QVERIFY(space ||
                QProcess::execute(QStringLiteral("convert"),
                                  {photo, QStringLiteral("+profile"), QStringLiteral("*"),
                                   QStringLiteral("-colorspace"), QStringLiteral("sRGB"),
                                   QStringLiteral("-depth"), QStringLiteral("8"), plain}) == 0);
        QImage stored(space ? photo : plain);
        QCOMPARE(stored.size(), QSize(1600, 1000));
        stored.setColorSpace(QColorSpace());
        const QImage unconverted =
            utils.scaleImage(stored.convertToFormat(QImage::Format_RGB32), QSizeF(preview.size()))
                .convertToFormat(QImage::Format_RGB32);
        QVERIFY(differences(unconverted, written).first > 3.0);
    }
};

QTEST_MAIN(TestColour)
#include "tst_gui_colour.moc"
