// The batch form of the renderer on real files: naming, a broken photo among good ones, masks
// by name, kept outputs, outputs that two photos would write, and the no-replace move.
#include "cli/BatchRender.h"
#include "cli/OutputPublishing.h"
#include "cli/RenderCommand.h"
#include "cli/RenderOptions.h"
#include "support/RenderRun.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <sys/stat.h>

namespace {

// A mask that blurs one half of any photo: white on that side, black on the other.
QImage halfMask(bool left)
{
    // The mask is 100 x 50 while the photos are 400 x 300, so the tests also rely on the renderer
    // stretching a mask to its photo: mask column 50 falls on photo column 200.
    QImage mask(QSize(100, 50), QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = left ? 0 : 50; x < (left ? 50 : 100); ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    return mask;
}

// The pattern's red/blue edge (left) and green/yellow edge (right), two pixels above the middle
// of a 400 x 300 rendering: mixed where blurred, pure where sharp.
bool leftIsBlurred(const QImage &shown)
{
    // An unmixed red or blue pixel has one of these two channels near 0, so both can exceed 40
    // only where the blur has carried one colour across the edge. The limit leaves room for JPEG
    // loss.
    const QColor left = shown.pixelColor(100, 148);
    return left.blue() > 40 && left.red() > 40;
}
// Works on the green side of the right edge: yellow bleeding in would raise red above 60. The
// limits are loose because most outputs read here have been through JPEG.
bool rightIsSharp(const QImage &shown)
{
    const QColor right = shown.pixelColor(300, 148);
    return right.green() > 160 && right.red() < 60 && right.blue() < 60;
}

// A mask with a soft round edge, where any two ways of scaling it part.
QImage softMask(QSize size, QImage::Format format)
{
    QImage mask(size, QImage::Format_RGB32);
    // The centre lies off the middle in both directions, so a mask that was mirrored or shifted
    // while being scaled would not give the same picture by symmetry.
    const QPointF centre(size.width() * 0.45, size.height() * 0.55);
    const double radius = std::min(size.width(), size.height()) * 0.4;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double d = std::hypot(x - centre.x(), y - centre.y()) / radius;
            // White up to 0.8 radii, black from 1.6 radii, a straight ramp between. For a 130 x 97
            // mask the radius is 38.8 pixels, so the ramp runs from about 31 to 62 pixels from the
            // centre. The clamp is needed because the formula gives 510 at the centre and negative
            // values in the corners.
            const int v = std::clamp(int(std::lround(255 * (1.6 - d) / 0.8)), 0, 255);
            mask.setPixel(x, y, qRgb(v, v, v));
        }
    // The three channels are equal in each pixel, so the greyscale variant carries the same values
    // as the RGB one and differs in storage alone.
    return mask.convertToFormat(format);
}

// Counts matches, not lines: the multiline option lets ^ and $ match at each line's ends, but a
// pattern without them could count twice in one line.
int lines(const QString &text, const QString &pattern)
{
    return int(text.count(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
}

} // namespace

// Tests of the batch form that share one temporary folder, one upright photo and one mask, all
// made in initTestCase. Each test keeps to file and folder names of its own below that folder,
// since leftovers of another test would upset the exact folder listings. Most go through render()
// in this process; stopping a batch by a signal and choosing the language by the environment need
// the built program instead.
class TestBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void outputNames_data();
    void outputNames();
    void namesThatTellNoFormatTakeTheContents_data();
    void namesThatTellNoFormatTakeTheContents();
    void twentyPhotosWithABrokenOneInTheMiddle();
    void damageIsLabelledAsSuch();
    void existingOutputsAreKeptUnlessOverwrite();
    void photosThatCannotBeWrittenFailAlone();
    void masksByName();
    void aSharedMaskGivesTheBytesOfTheSingleForm_data();
    void aSharedMaskGivesTheBytesOfTheSingleForm();
    void publishingNeverReplacesWithoutBeingAsked();
    void outputFolderThatCannotBeMade();
    void anInterruptedBatchLeavesNothingBehind();
    void whatTheMetadataLostIsSaidInTheUsersLanguage_data();
    void whatTheMetadataLostIsSaidInTheUsersLanguage();

private:
    // Only joins the name to the temporary folder; nothing is created, so a test must make
    // subfolders itself before it writes into them.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString photoIn(const QString &folder, const QString &name) const;
    // Created with the test object and deleted with everything in it when the object goes, so the
    // tests do not clean up after themselves.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/batch-XXXXXX")};
    QString m_photo; // 400 x 300, upright
    // White on the left half, so that one output shows both effects: the left edge must be mixed
    // and the right one must stay pure.
    QString m_leftMask;
};

void TestBatch::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip all the other tests, so they can take the
    // folder, the photo and the mask for granted.
    QVERIFY(m_dir.isValid());
    m_photo = path(QStringLiteral("pattern.jpg"));
    QVERIFY(TestPhotos::writeJpeg(m_photo, TestPhotos::pattern(QSize(400, 300))));
    m_leftMask = path(QStringLiteral("left.png"));
    QVERIFY(halfMask(true).save(m_leftMask));
}

// Puts a copy of the shared photo under a new name and returns its full path, making the folder on
// the way. QFile::copy does not replace an existing file, so a name that was used and altered
// before would keep its altered contents.
QString TestBatch::photoIn(const QString &folder, const QString &name) const
{
    QDir().mkpath(path(folder));
    const QString photo = path(folder + QLatin1Char('/') + name);
    QFile::copy(m_photo, photo);
    return photo;
}

// None of these inputs exists on disk, so the names must follow from the text of the path and the
// options alone.
void TestBatch::outputNames_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("name");
    QTest::newRow("default suffix, own extension kept")
        << "a/IMG_1.JPG" << QStringList{} << "IMG_1-blurred.JPG";
    QTest::newRow("only the last extension goes")
        << "x.tar.png" << QStringList{} << "x.tar-blurred.png";
    QTest::newRow("tif input") << "scan.tif" << QStringList{} << "scan-blurred.tif";
    QTest::newRow("format not written: JPEG")
        << "photo.webp" << QStringList{} << "photo-blurred.jpg";
    QTest::newRow("no extension, content unknown: JPEG")
        << "photo" << QStringList{} << "photo-blurred.jpg";
    // A format given by option is lowered, TIF to tif, whereas the first row shows that the
    // photo's own extension keeps its capitals.
    QTest::newRow("--format") << "IMG_1.JPG" << QStringList{"--format", "TIF"}
                              << "IMG_1-blurred.tif";
    QTest::newRow("--format with a dot")
        << "IMG_1.jpg" << QStringList{"--format", ".png"} << "IMG_1-blurred.png";
    QTest::newRow("--suffix") << "IMG_1.jpg" << QStringList{"--suffix", "_safe"}
                              << "IMG_1_safe.jpg";
    // With an empty suffix the output has the photo's own name, and only the output folder keeps
    // the two apart.
    QTest::newRow("empty suffix") << "IMG_1.jpg" << QStringList{"--suffix", ""} << "IMG_1.jpg";
}

void TestBatch::outputNames()
{
    QFETCH(QString, input);
    QFETCH(QStringList, options);
    QFETCH(QString, name);
    // Giving --output-dir selects the batch form, the one in which the program chooses the output
    // names itself.
    const auto parsed =
        RenderOptionsParser::parse(options + QStringList{"--output-dir", "out", input});
    // The parser returns a variant that holds something other than options when it refuses the
    // arguments; this check must come first because std::get would throw then.
    QVERIFY(std::holds_alternative<RenderOptions>(parsed));
    QCOMPARE(BatchRender::outputName(input, std::get<RenderOptions>(parsed)), name);
}

void TestBatch::namesThatTellNoFormatTakeTheContents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // Qt's writer, "fifo"; empty: not a picture
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("written"); // the output's format as Qt tells it
    QTest::newRow("none, PNG") << "photo" << QByteArray("png") << QStringList{}
                               << "photo-blurred.png" << QByteArray("png");
    QTest::newRow("a document's, BMP") << "shot.dat" << QByteArray("bmp") << QStringList{}
                                       << "shot-blurred.bmp" << QByteArray("bmp");
    // What follows the last dot counts as an extension even when it names no format, so v1.2 loses
    // its 2 and becomes v1-blurred.tiff.
    QTest::newRow("a dot in the name, TIFF")
        << "v1.2" << QByteArray("tiff") << QStringList{} << "v1-blurred.tiff" << QByteArray("tiff");
    QTest::newRow("not written, JPEG")
        << "pic" << QByteArray("webp") << QStringList{} << "pic-blurred.jpg" << QByteArray("jpeg");
    // A photo's extension, even another format's, names the output as before.
    QTest::newRow("a photo's, not the content's")
        << "IMG.png" << QByteArray("jpeg") << QStringList{} << "IMG-blurred.png"
        << QByteArray("png");
    // The extension is written as the option gives it, tif, while Qt calls the format tiff, hence
    // the two spellings in one row.
    QTest::newRow("--format wins") << "photo" << QByteArray("png") << QStringList{"--format", "tif"}
                                   << "photo-blurred.tif" << QByteArray("tiff");
    // An empty last column marks a row whose photo must fail; the output name is then the one that
    // must not appear.
    QTest::newRow("no picture") << "notes" << QByteArray() << QStringList{} << "notes-blurred.jpg"
                                << QByteArray();
    // Not waited on for a writer: refused by the reading, as any other such name.
    QTest::newRow("a FIFO") << "queue" << QByteArray("fifo") << QStringList{} << "queue-blurred.jpg"
                            << QByteArray();
}

void TestBatch::namesThatTellNoFormatTakeTheContents()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(QByteArray, written);
    // A folder for each row keeps the outputs apart, which lets the test demand that the output
    // folder holds exactly one file.
    const QString folder = path(QStringLiteral("content/") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    const QString input = QDir(folder).filePath(name);
    // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does here,
    // so a program that opened it plainly would hang the test. For real pictures the format is
    // passed to save() explicitly, because the name tells Qt none or, in the IMG.png row, a
    // different one.
    if (content == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    else if (content.isEmpty())
        QVERIFY(writeBytes(input, "a shopping list, not a photo"));
    else
        QVERIFY(TestPhotos::pattern(QSize(400, 300)).save(input, content.constData()));
    const QString out = QDir(folder).filePath(QStringLiteral("out"));

    const RenderRun run = render(QStringList{"--output-dir", out, "--mask", m_leftMask} + options +
                                 QStringList{input});
    const QString result = QDir(out).filePath(output);
    if (written.isEmpty()) {
        QCOMPARE(run.code, RenderExit::InputUnreadable);
        QVERIFY2(run.err.contains(QLatin1String("cannot read the photo")), qPrintable(run.err));
        QVERIFY(!QFile::exists(result));
        return;
    }
    QVERIFY2(run.code == RenderExit::Success, qPrintable(run.err));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{output});
    QImageReader reader(result);
    // Makes the reader go by the bytes and ignore the extension; otherwise the name under test
    // could influence the answer.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), written);
    const QImage shown = readShown(result);
    QVERIFY(leftIsBlurred(shown));
    QVERIFY(rightIsSharp(shown));
}

void TestBatch::twentyPhotosWithABrokenOneInTheMiddle()
{
    QStringList photos;
    for (int i = 1; i <= 20; ++i)
        photos << photoIn(QStringLiteral("twenty"), QStringLiteral("IMG_%1.jpg").arg(i));
    // Number 10 keeps a valid header and loses its picture: it fails only once it is decoded,
    // among photos in work beside it.
    const QByteArray whole = readAll(photos.at(9));
    // Index 9 is IMG_10.jpg. Only the first eighth of its bytes is left, which must count as a
    // failure, unlike the photo cut in half in damageIsLabelledAsSuch, which is still written.
    QVERIFY(writeBytes(photos.at(9), whole.left(whole.size() / 8)));

    const QString out = path(QStringLiteral("twenty-out"));
    const RenderRun run =
        render(QStringList{"--output-dir", out, "--mask", m_leftMask, "--blur", "100"} + photos);
    // One bad photo changes the exit code of the whole run but must not stop the other 19.
    QCOMPARE(run.code, RenderExit::SomeFailed);
    QCOMPARE(lines(run.err, QStringLiteral("^\\[\\d+/20\\] ")), 20);
    QCOMPARE(lines(run.err, QStringLiteral("IMG_\\d+\\.jpg: written ")), 19);
    QCOMPARE(lines(run.err, QStringLiteral("IMG_10\\.jpg: FAILED: ")), 1);
    QVERIFY2(run.err.contains(QLatin1String("20 photos: 19 written, 0 kept, 1 failed")),
             qPrintable(run.err));

    // Every good photo is written, blurred where the mask says; nothing else is left behind.
    QStringList expected;
    for (int i = 1; i <= 20; ++i) {
        if (i != 10)
            expected << QStringLiteral("IMG_%1-blurred.jpg").arg(i);
    }
    // The loop adds the names in number order, but by name IMG_11 to IMG_19 come before IMG_2, so
    // the list is sorted to match the folder listing.
    expected.sort();
    // Hidden files are listed too because the temporary names start with a dot; one left behind
    // would make the lists differ.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    // One photo from before the broken one and two from after it, so a mask or buffer upset by the
    // failure would show.
    for (const char *name : {"IMG_1-blurred.jpg", "IMG_12-blurred.jpg", "IMG_20-blurred.jpg"}) {
        const QImage shown = readShown(QDir(out).filePath(QLatin1String(name)));
        QCOMPARE(shown.size(), QSize(400, 300));
        QVERIFY2(leftIsBlurred(shown) && rightIsSharp(shown), name);
    }
    // Outputs are as readable as any new file of the user's, although written under a private
    // temporary name first.
    const QString reference = path(QStringLiteral("reference"));
    // This plain new file gets whatever mode the current umask allows, so the comparison holds
    // under any umask instead of fixing one mode.
    QVERIFY(writeBytes(reference, "x"));
    QCOMPARE(QFileInfo(QDir(out).filePath(QStringLiteral("IMG_1-blurred.jpg"))).permissions(),
             QFileInfo(reference).permissions());
}

void TestBatch::damageIsLabelledAsSuch()
{
    // One photo cut short, one whose scan stops half-way before a sound end marker.
    const QString cut = photoIn(QStringLiteral("damage"), QStringLiteral("cut.jpg"));
    const QString stopped = photoIn(QStringLiteral("damage"), QStringLiteral("stopped.jpg"));
    const QByteArray whole = readAll(cut);
    QVERIFY(writeBytes(cut, whole.left(whole.size() / 2)));
    // FF DA is the JPEG marker that starts a scan; the compressed picture data follow its header.
    const qsizetype scan = whole.indexOf(QByteArray("\xFF\xDA", 2));
    // Halfway between the scan marker and the end of the file: with the marker at 600 in a file of
    // 5,000 bytes, the cut would fall at 2,800.
    qsizetype stop = scan + (whole.size() - scan) / 2;
    // In scan data an FF byte belongs with the byte after it. A cut between the two would leave a
    // stray FF in front of the end marker added below, so the cut moves back until the last byte
    // kept is not FF.
    while (quint8(whole[stop - 1]) == 0xFF)
        --stop;
    // FF D9 is the JPEG end marker. With it the file ends properly and only the picture data are
    // short, which calls for a different message than the file cut off.
    QVERIFY(writeBytes(stopped, whole.left(stop) + QByteArray("\xFF\xD9", 2)));

    const RenderRun run = render(QStringList{"--output-dir", path(QStringLiteral("damage-out")),
                                             "--mask", m_leftMask, cut, stopped});
    // Damage is reported but does not fail the photo: what could be decoded is still written.
    QCOMPARE(run.code, RenderExit::Success);
    QCOMPARE(lines(run.err, QStringLiteral("^    damage: “cut\\.jpg” is cut off after ")), 1);
    QCOMPARE(lines(run.err, QStringLiteral("^    damage: “stopped\\.jpg” is damaged: its image "
                                           "data stops early")),
             1);
    // The damage must not turn up under the metadata label as well.
    QCOMPARE(lines(run.err, QStringLiteral("^    metadata: ")), 0);
}

void TestBatch::existingOutputsAreKeptUnlessOverwrite()
{
    const QStringList photos{photoIn(QStringLiteral("keep"), QStringLiteral("a.jpg")),
                             photoIn(QStringLiteral("keep"), QStringLiteral("b.jpg"))};
    const QString out = path(QStringLiteral("keep-out"));
    QVERIFY(QDir().mkpath(out));
    const QString existing = QDir(out).filePath(QStringLiteral("a-blurred.jpg"));
    QVERIFY(writeBytes(existing, "an earlier result"));

    // In PNG the output for a.jpg is a-blurred.png, so the a-blurred.jpg already there is not in
    // the way and both photos are written.
    const RenderRun first = render(QStringList{"--output-dir", out, "--format", "png"} + photos);
    QCOMPARE(first.code, 0);
    QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("b-blurred.png"))));
    QCOMPARE(readAll(existing), QByteArray("an earlier result")); // not even looked at: png

    // Run again in JPEG: a-blurred.jpg is there and kept, b is written; the run succeeds, so a
    // batch that was stopped can simply be started again.
    const RenderRun again = render(QStringList{"--output-dir", out} + photos);
    QCOMPARE(again.code, 0);
    QVERIFY2(again.err.contains(QLatin1String("a.jpg: kept ")), qPrintable(again.err));
    QVERIFY(again.err.contains(QLatin1String("2 photos: 1 written, 1 kept, 0 failed")));
    QCOMPARE(readAll(existing), QByteArray("an earlier result"));

    // The earlier content was plain text, so reading a 400 x 300 picture from that path proves
    // that it was replaced.
    const RenderRun replaced = render(QStringList{"--output-dir", out, "--overwrite"} + photos);
    QCOMPARE(replaced.code, 0);
    QCOMPARE(readShown(existing).size(), QSize(400, 300));
}

void TestBatch::photosThatCannotBeWrittenFailAlone()
{
    // Not a picture at all: refused before any work starts.
    const QString notes = path(QStringLiteral("same/notes.jpg"));
    const QString a = photoIn(QStringLiteral("same/a"), QStringLiteral("IMG.jpg"));
    const QString b = photoIn(QStringLiteral("same/b"), QStringLiteral("IMG.jpg"));
    // In the output folder itself: p.jpg would be written over q's photo p-blurred.jpg.
    const QString p = photoIn(QStringLiteral("same/out"), QStringLiteral("p.jpg"));
    const QString q = photoIn(QStringLiteral("same/out"), QStringLiteral("p-blurred.jpg"));
    const QString out = path(QStringLiteral("same/out"));
    const QByteArray qBefore = readAll(q);
    // The folder "same" exists by now only because photoIn made its subfolders above; writing the
    // notes earlier would fail.
    QVERIFY(writeBytes(notes, "a shopping list, not a photo"));

    // Of the six arguments, the first a and q are written. b and the repeated a would both write
    // IMG-blurred.jpg, which the first a already claims; p would write over q; notes is no
    // picture. That makes 2 written and 4 failed, even though --overwrite is given.
    const RenderRun run =
        render({"--output-dir", out, "--overwrite", "--jobs", "1", a, b, a, p, notes, q});
    QCOMPARE(run.code, RenderExit::SomeFailed);
    QCOMPARE(lines(run.err, QStringLiteral("IMG\\.jpg: FAILED: its output .*IMG-blurred\\.jpg is "
                                           "the output of .*same/a/IMG\\.jpg as well$")),
             2);
    QVERIFY2(run.err.contains(QLatin1String("p.jpg: FAILED: its output")) &&
                 run.err.contains(QLatin1String("is another photo of this batch")),
             qPrintable(run.err));
    QVERIFY(run.err.contains(QLatin1String("notes.jpg: FAILED: cannot read the photo")));
    QVERIFY(run.err.contains(QLatin1String("6 photos: 2 written, 0 kept, 4 failed")));
    // --overwrite permits replacing earlier outputs, not a photo that is itself an input of the
    // batch.
    QCOMPARE(readAll(q), qBefore);
    QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("IMG-blurred.jpg"))));
    QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("p-blurred-blurred.jpg"))));
}

void TestBatch::masksByName()
{
    const QStringList photos{photoIn(QStringLiteral("named"), QStringLiteral("left.jpg")),
                             photoIn(QStringLiteral("named"), QStringLiteral("right.jpg")),
                             photoIn(QStringLiteral("named"), QStringLiteral("none.jpg")),
                             photoIn(QStringLiteral("named"), QStringLiteral("twice.jpg"))};
    const QString masks = path(QStringLiteral("named-masks"));
    QVERIFY(QDir().mkpath(masks));
    // The masks are matched by base name and may have another extension than the photo. Two
    // pictures named twice are ambiguous and fail that photo instead of one being picked, and
    // none.txt does not count as a mask for none.jpg.
    QVERIFY(halfMask(true).save(QDir(masks).filePath(QStringLiteral("left.png"))));
    QVERIFY(halfMask(false).save(QDir(masks).filePath(QStringLiteral("right.jpg"))));
    QVERIFY(halfMask(true).save(QDir(masks).filePath(QStringLiteral("twice.png"))));
    QVERIFY(halfMask(false).save(QDir(masks).filePath(QStringLiteral("twice.bmp"))));
    QVERIFY(writeBytes(QDir(masks).filePath(QStringLiteral("none.txt")), "not a mask"));

    const QString out = path(QStringLiteral("named-out"));
    const RenderRun run = render(
        QStringList{"--output-dir", out, "--mask-dir", masks, "--blur", "100", "--format", "png"} +
        photos);
    QCOMPARE(run.code, RenderExit::SomeFailed);
    QVERIFY2(run.err.contains(QLatin1String("none.jpg: FAILED: no mask none.* in")),
             qPrintable(run.err));
    QVERIFY(run.err.contains(QLatin1String("twice.jpg: FAILED: several masks for twice")));
    // No unblurred copy of a photo whose mask is missing.
    QVERIFY(!QFile::exists(QDir(out).filePath(QStringLiteral("none-blurred.png"))));

    const QImage left = readShown(QDir(out).filePath(QStringLiteral("left-blurred.png")));
    QVERIFY(leftIsBlurred(left) && rightIsSharp(left));
    const QImage right = readShown(QDir(out).filePath(QStringLiteral("right-blurred.png")));
    // The mirror image of the check on left: here both conditions are false, which shows that each
    // photo got its own mask and not its neighbour's.
    QVERIFY(!leftIsBlurred(right) && !rightIsSharp(right));

    // A missing mask folder has an exit code of its own, unlike a missing mask in a folder that
    // exists, which fails one photo.
    const RenderRun noFolder = render(
        QStringList{"--output-dir", out, "--mask-dir", path(QStringLiteral("nowhere"))} + photos);
    QCOMPARE(noFolder.code, RenderExit::MaskUnreadable);
}

void TestBatch::aSharedMaskGivesTheBytesOfTheSingleForm_data()
{
    QTest::addColumn<QSize>("maskSize");
    QTest::addColumn<QImage::Format>("maskFormat");
    QTest::addColumn<QString>("format");
    // Three formats times four masks give 12 rows. JPEG, PNG and TIFF are each compared byte for
    // byte.
    for (const char *format : {"jpg", "png", "tiff"}) {
        QTest::addRow("photo's size, %s", format)
            << QSize(400, 300) << QImage::Format_RGB32 << QString::fromLatin1(format);
        QTest::addRow("smaller, %s", format)
            << QSize(130, 97) << QImage::Format_RGB32 << QString::fromLatin1(format);
        QTest::addRow("smaller grey, %s", format)
            << QSize(130, 97) << QImage::Format_Grayscale8 << QString::fromLatin1(format);
        QTest::addRow("larger, %s", format)
            << QSize(1000, 750) << QImage::Format_RGB32 << QString::fromLatin1(format);
    }
}

// The batch reads its one --mask for each photo as the single form does, so both write the
// same file; photos of two sizes share the mask in one batch.
void TestBatch::aSharedMaskGivesTheBytesOfTheSingleForm()
{
    QFETCH(QSize, maskSize);
    QFETCH(QImage::Format, maskFormat);
    QFETCH(QString, format);
    // The mask's width alone would not do for a folder name: the colour and the grey 130 x 97
    // masks share it, and the number of the pixel format tells them apart.
    const QString folder = path(
        QStringLiteral("shared-%1-%2-%3").arg(maskSize.width()).arg(int(maskFormat)).arg(format));
    QVERIFY(QDir().mkpath(folder));
    const QString mask = folder + QStringLiteral("/mask.png");
    QVERIFY(softMask(maskSize, maskFormat).save(mask));
    const QString wide = folder + QStringLiteral("/wide.jpg");
    QVERIFY(TestPhotos::writeJpeg(wide, TestPhotos::pattern(QSize(520, 300))));
    const QStringList photos{m_photo, wide};
    const QStringList settings{"--blur", "60", "--mask", mask};

    // The two photos, 400 and 520 pixels wide, need the mask at different sizes within one run, so
    // a scaled mask kept from the first photo and reused for the second would show in the bytes.
    const RenderRun batch = render(
        QStringList{"--output-dir", folder + "/batch", "--format", format} + settings + photos);
    QVERIFY2(batch.code == RenderExit::Success, qPrintable(batch.err));
    for (const QString &photo : photos) {
        const QString name = QFileInfo(photo).completeBaseName() + "-blurred." + format;
        const QString single = folder + '/' + name;
        const RenderRun run = render(QStringList{photo, single} + settings);
        QVERIFY2(run.code == RenderExit::Success, qPrintable(run.err));
        const QByteArray bytes = readAll(single);
        // readAll returns nothing for a file it cannot open, so without this check two unreadable
        // outputs would pass as equal.
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(readAll(folder + "/batch/" + name) == bytes, qPrintable(name));
    }
}

void TestBatch::publishingNeverReplacesWithoutBeingAsked()
{
    const QString target = path(QStringLiteral("published.jpg"));
    QVERIFY(writeBytes(target, "first"));
    QString error;
    // The temporary file must lie in the target's own folder: a rename within one file system
    // needs no copying, so the finished file can appear under its name in one step.
    const QString temporary = OutputPublishing::temporaryBeside(target, &error);
    QVERIFY2(!temporary.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(temporary).absolutePath(), QFileInfo(target).absolutePath());
    QVERIFY(QFileInfo(temporary).fileName().startsWith(QLatin1Char('.')));
    QVERIFY(writeBytes(temporary, "second"));
    // The false argument forbids replacing. The target keeps its content, the outcome says why,
    // and the temporary file is removed although nothing was published.
    QCOMPARE(OutputPublishing::publish(temporary, target, false, &error),
             OutputPublishing::Outcome::TargetExists);
    QCOMPARE(readAll(target), QByteArray("first"));
    QVERIFY(!QFile::exists(temporary));

    // The refused publish removed the first temporary file, so the second attempt needs a new one.
    const QString another = OutputPublishing::temporaryBeside(target, &error);
    QVERIFY(writeBytes(another, "third"));
    QCOMPARE(OutputPublishing::publish(another, target, true, &error),
             OutputPublishing::Outcome::Published);
    QCOMPARE(readAll(target), QByteArray("third"));

    // The folder does not exist, so there is no place for a temporary file: the result is an empty
    // name, with the reason in error.
    QVERIFY(
        OutputPublishing::temporaryBeside(path(QStringLiteral("no/such/x.jpg")), &error).isEmpty());
    QVERIFY(error.contains(QLatin1String("Cannot write")));
}

void TestBatch::outputFolderThatCannotBeMade()
{
    // A plain file stands where the parent folder would have to be, so making the folder fails for
    // any user, even one whom permissions would not stop.
    const QString file = path(QStringLiteral("a-file"));
    QVERIFY(writeBytes(file, "in the way"));
    const RenderRun run = render({"--output-dir", file + QStringLiteral("/out"), m_photo});
    QCOMPARE(run.code, RenderExit::WriteFailed);
    QVERIFY(run.err.contains(QLatin1String("cannot make the output folder")));
}

void TestBatch::anInterruptedBatchLeavesNothingBehind()
{
    QStringList arguments{"render", "--output-dir", path(QStringLiteral("stopped-out")),
                          "--mask", m_leftMask,     "--jobs",
                          "3"};
    // Large photos, 12 of them for 3 jobs, keep the batch busy long enough for the signal to
    // arrive while work is still going on.
    QImage large = TestPhotos::pattern(QSize(2400, 1800));
    for (int i = 1; i <= 12; ++i) {
        const QString photo = path(QStringLiteral("stopped-%1.jpg").arg(i));
        QVERIFY(TestPhotos::writeJpeg(photo, large));
        arguments << photo;
    }
    // The program itself, stopped as a job runner stops it once the first photo is done, while
    // others are in work.
    QProcess batch;
    QString printed;
    QVERIFY2(startUntilPrinted(batch, QStringLiteral(BV_PROGRAM), arguments,
                               QStringLiteral("[1/12]"), &printed),
             qPrintable(printed));
    batch.terminate();
    QVERIFY(batch.waitForFinished(30000));
    QCOMPARE(batch.exitStatus(), QProcess::CrashExit); // ended by the signal, as asked

    const QDir out(path(QStringLiteral("stopped-out")));
    // Fewer than 12 outputs shows that the batch really was stopped on the way; had it finished
    // first, the checks below would prove nothing.
    QVERIFY(out.entryList(QDir::Files | QDir::Hidden).size() < 12);
    // Equal lists with and without hidden files mean that no temporary file with a leading dot was
    // left by the photos in work.
    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden), out.entryList(QDir::Files));
    // An output that has its final name must be a picture of the full size; the reader takes the
    // size from the header without decoding the rest.
    for (const QString &name : out.entryList(QDir::Files))
        QCOMPARE(QImageReader(out.filePath(name)).size(), QSize(2400, 1800));
}

void TestBatch::whatTheMetadataLostIsSaidInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("said");
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "Gesichtsbereiche der abgebildeten Personen";
    QTest::newRow("French") << "fr_FR.UTF-8"
                            << "zones de visage des personnes représentées";
    QTest::newRow("English") << "C.UTF-8"
                             << "face regions of the people shown";
}

// The program itself, in the user's language: what its export left out, and why.
void TestBatch::whatTheMetadataLostIsSaidInTheUsersLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, said);
    // The rows share this photo and whichever runs first makes it, so a single row can also be run
    // alone.
    const QString photo = path(QStringLiteral("named.jpg"));
    if (!QFile::exists(photo)) {
        TestPhotos::Metadata metadata;
        metadata.xmp.insert(QStringLiteral("Xmp.iptcExt.PersonInImage"),
                            QStringLiteral("Alice Martin"));
        QVERIFY(TestPhotos::writeJpeg(photo, TestPhotos::pattern(QSize(80, 60)), metadata));
    }
    QProcess render;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL takes precedence over LANG and the other LC_ variables, so the locale of the machine
    // running the test does not matter.
    environment.insert(QStringLiteral("LC_ALL"), language);
    // Set as well, because a LANGUAGE inherited from the user could override the locale for
    // translations. The part before the underscore is taken: de_DE.UTF-8 gives de, and C.UTF-8,
    // which has none, stays whole.
    environment.insert(QStringLiteral("LANGUAGE"), language.section(QLatin1Char('_'), 0, 0));
    render.setProcessEnvironment(environment);
    render.start(QStringLiteral(BV_PROGRAM),
                 {QStringLiteral("render"), photo,
                  path(QStringLiteral("named-%1.jpg").arg(QTest::currentDataTag())),
                  QStringLiteral("--mask"), m_leftMask});
    QVERIFY(render.waitForFinished(60000));
    // Decoded as UTF-8 and not by the test's own locale, because the program was started in a
    // UTF-8 locale in each row and the French text has accents.
    const QString printed = QString::fromUtf8(render.readAllStandardError());
    QCOMPARE(render.exitCode(), 0);
    QVERIFY2(printed.contains(said), qPrintable(printed));
}

// Runs with a QCoreApplication, so no display is needed; the processes and signal waits above
// still get their event loop.
QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
