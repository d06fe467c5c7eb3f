#include "EditorFixture.h"
#include "controls/FlatSlider.h"
#include "effects/SliderTable.h"
#include "screen/SettingsPanel.h"
#include "support/ExportSteps.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>

// The editor's export, the command line's single form and its batch write the same bytes for
// the same photo, mask and settings.
class TestExportRoads : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }

    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // `brushveil render` with these arguments; its error output when it fails.
    static QString render(const QStringList &arguments)
    {
        QProcess cli;
        cli.start(QCoreApplication::applicationDirPath() + "/../brushveil",
                  QStringList{"render"} + arguments);
        if (!cli.waitForFinished(120000))
            return QStringLiteral("did not finish");
        return cli.exitCode() == 0 ? QString() : QString::fromLocal8Bit(cli.readAllStandardError());
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(ExportSteps::setUpDesktop());
    }
    void init() { f.launch(); }
    void cleanup() { f.shutDown(); }

    // The mask is saved at the photo's size, drawn from the strokes as the editor's export draws
    // it; the rows' photos are larger, smaller and the size of the canvas (1257 x 838 here).
    void editorSingleFormAndBatchWriteTheSameBytes_data()
    {
        QTest::addColumn<QSize>("photoSize");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("adjusted"); // the panel's values changed, and the options given
        for (const char *format : {"jpg", "png", "tiff"}) {
            QTest::addRow("mask enlarged, %s", format)
                << QSize(1500, 1000) << QString(format) << false;
            QTest::addRow("mask shrunk, %s", format) << QSize(600, 400) << QString(format) << false;
            QTest::addRow("mask at the photo's size, %s", format)
                << QSize(1257, 838) << QString(format) << false;
        }
        QTest::addRow("adjusted, soft edge, jpg") << QSize(1500, 1000) << QString("jpg") << true;
    }
    void editorSingleFormAndBatchWriteTheSameBytes()
    {
        QFETCH(QSize, photoSize);
        QFETCH(QString, format);
        QFETCH(bool, adjusted);
        // A folder of each row's own, so that no export replaces another's file.
        const QString folder = dir.filePath(QString(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        const QString photo = writeTestPhoto(folder + "/photo.jpg", photoSize, "JPEG");
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        s()->view()->setFocus();
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        QVERIFY(ExportSteps::stroke(f, QPoint(w / 5, h / 3), QPoint(4 * w / 5, 2 * h / 3)));
        // The values the panel shows, and the command line's options that say the same.
        const struct
        {
            SliderTable::Slider slider;
            float value;
            const char *option;
        } adjustments[] = {{SliderTable::Slider::BlurAmount, 80, "--blur"},
                           {SliderTable::Slider::EdgeBlurAmount, 40, "--edge-blur"},
                           {SliderTable::Slider::Contrast, 25, "--contrast"},
                           {SliderTable::Slider::Warmth, -30, "--warmth"}};
        QStringList options;
        if (adjusted) {
            for (const auto &adjustment : adjustments) {
                s()->settingsPanel()->slider(adjustment.slider)->setValue(adjustment.value);
                s()->settingsPanel()->showValue(adjustment.slider);
                options << adjustment.option << QString::number(adjustment.value);
            }
            f.waitForPreviewIdle();
        }

        const QString editor = folder + "/editor." + format;
        QVERIFY(ExportSteps::exportThroughPanel(f, editor, qPrintable(format)));
        // The mask as the editor holds it, saved through Save Mask As.
        QTest::keyClick(s()->view(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QFileDialog *maskPanel = nullptr;
        QTRY_VERIFY((maskPanel = f.window()->findChild<QFileDialog *>("saveMaskPanel")) &&
                    maskPanel->isVisible());
        const QString mask = folder + "/mask.png";
        maskPanel->findChild<QLineEdit *>("fileNameEdit")->setText(mask);
        static_cast<QDialog *>(maskPanel)->accept();
        QTRY_VERIFY(QFileInfo::exists(mask));
        QCOMPARE(QImage(mask).size(), photoSize);

        const QString single = folder + "/single." + format;
        QString failed = render(QStringList{photo, single, "--mask", mask} + options);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = render(QStringList{"--output-dir", folder + "/batch", "--suffix", "", "--format",
                                    format, "--mask", mask, photo} +
                        options);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const QByteArray written = bytesOf(editor);
        QVERIFY(!written.isEmpty());
        QVERIFY(written != bytesOf(photo));
        QVERIFY2(bytesOf(single) == written, "the single form differs from the editor");
        QVERIFY2(bytesOf(folder + "/batch/photo." + format) == written,
                 "the batch differs from the editor");
    }
};

QTEST_MAIN(TestExportRoads)
#include "tst_gui_exportroads.moc"
