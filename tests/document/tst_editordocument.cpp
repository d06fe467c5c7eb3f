/*
 * Exercises a document that holds the open photo, its paint steps, its settings record, the last
 * export and a save target per photo. Each test builds its own document, and setPhoto drives two
 * of them: it empties the steps, drops the last export and leaves the outgoing photo's painted
 * mask available as previousMask. Signal spies count the change notices, and the static read is
 * tried on real files in a temporary directory.
 */
#include "document/EditorDocument.h"
#include "effects/CoreFilterObject.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestEditorDocument : public QObject
{
    Q_OBJECT
private slots:
    void aNewPhotoLetsTheLastExportGoAndKeepsEachPhotosTarget();
    void settingsAndStepsAreNeverMissing();
    void readingGivesUprightPixelsOrSaysWhyNot();
    void aNewPhotoStartsEmptyAndKeepsTheLastPaintedMask();
};

void TestEditorDocument::aNewPhotoStartsEmptyAndKeepsTheLastPaintedMask()
{
    EditorDocument document;
    // The sizes tell the masks apart: one of 400 x 200 can only come from a, since b's picture,
    // used again for the third photo, is 100 x 100.
    const QImage a(400, 200, QImage::Format_RGB32), b(100, 100, QImage::Format_RGB32);
    document.setPhoto(QStringLiteral("/photos/a.jpg"), a, nullptr);
    QVERIFY(!document.hasPreviousMask());
    auto steps = std::make_shared<AKPaintStepList>();
    // Inverting an unpainted mask covers the whole picture, so the centre pixel must read green
    // 255 later on.
    steps->append(AKPaintStep::invertStep(Qt::green));
    document.keepSteps(steps);

    document.setPhoto(QStringLiteral("/photos/b.jpg"), b, nullptr);
    QVERIFY(document.steps()->isEmpty());
    // The canvas goes on with the list it was handed: what is kept does not change with it.
    steps->append(AKPaintStep::clearStep());
    const QImage previous = document.previousMask();
    QCOMPARE(previous.size(), a.size());
    QCOMPARE(qGreen(previous.pixel(200, 100)), 255);

    // A photo left with nothing painted keeps the mask of the one before.
    document.setPhoto(QStringLiteral("/photos/c.jpg"), b, nullptr);
    // The second photo had no steps when it was replaced, so the size must still be 400 x 200.
    QCOMPARE(document.previousMask().size(), a.size());
}

void TestEditorDocument::aNewPhotoLetsTheLastExportGoAndKeepsEachPhotosTarget()
{
    EditorDocument document;
    QCOMPARE(document.rememberedTarget().path, QString());
    const QImage picture(4, 4, QImage::Format_RGB32);
    document.setPhoto(QStringLiteral("/photos/a.jpg"), picture, nullptr);
    document.setExportChoice({0.4f, MetadataPrivacy::RemoveLocation});
    document.setLastExport(picture);
    document.rememberTarget(QStringLiteral("/out/a.png"));

    // Created after setLastExport, so that only the signal from the change of photo is counted.
    QSignalSpy exports(&document, &EditorDocument::exportsChanged);
    document.setPhoto(QStringLiteral("/photos/b.jpg"), picture, nullptr);
    QVERIFY(document.lastExport().isNull());
    QCOMPARE(exports.count(), 1);
    QCOMPARE(document.rememberedTarget().path, QString());

    // Back to the first photo: Save writes its own file again with its own choices.
    document.setExportChoice({});
    // The choice was reset while the second photo was open, so 0.4 and RemoveLocation can only
    // come from what was kept for the first.
    document.setPhoto(QStringLiteral("/photos/a.jpg"), picture, nullptr);
    const EditorDocument::Target target = document.rememberedTarget();
    QCOMPARE(target.path, QStringLiteral("/out/a.png"));
    QCOMPARE(target.choice.quality, 0.4f);
    QCOMPARE(target.choice.privacy, MetadataPrivacy::RemoveLocation);
}

void TestEditorDocument::settingsAndStepsAreNeverMissing()
{
    EditorDocument document;
    QVERIFY(document.settings());
    // With value_or(-1) a missing amount shows up as a failed comparison.
    QCOMPARE(document.settings()->blurAmount().value_or(-1), 60.0f);
    QSignalSpy settings(&document, &EditorDocument::settingsChanged);
    auto record = std::make_shared<CoreFilterObject>();
    record->setBlurAmount(12.0f);
    document.setSettings(record);
    QCOMPARE(document.settings()->blurAmount().value_or(-1), 12.0f);
    document.setSettings(nullptr);
    QCOMPARE(document.settings()->blurAmount().value_or(-1), 60.0f);
    // The null record counts as a change too: it puts the starting values back and signals, which
    // makes two.
    QCOMPARE(settings.count(), 2);

    document.keepSteps(nullptr);
    QVERIFY(document.steps());
    QVERIFY(document.steps()->isEmpty());
}

void TestEditorDocument::readingGivesUprightPixelsOrSaysWhyNot()
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("grey.png"));
    QImage grey(30, 20, QImage::Format_Grayscale8);
    grey.fill(128);
    QVERIFY(grey.save(photo));
    const EditorDocument::Reading read = EditorDocument::read(photo);
    QVERIFY(!read.problem);
    QVERIFY(read.file);
    QCOMPARE(read.image.size(), QSize(30, 20));
    // Grey as RGB, as the export reads it.
    QVERIFY(read.image.format() != QImage::Format_Grayscale8);

    // The name claims a JPEG but the content is plain text, so only an attempt to decode it can
    // refuse it.
    const QString notAPhoto = dir.filePath(QStringLiteral("notes.jpg"));
    QFile text(notAPhoto);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a photo");
    text.close();
    const EditorDocument::Reading refused = EditorDocument::read(notAPhoto);
    QVERIFY(refused.image.isNull());
    QVERIFY(refused.problem);
    QVERIFY(!refused.problem.message.isEmpty());
}

QTEST_GUILESS_MAIN(TestEditorDocument)
#include "tst_editordocument.moc"
