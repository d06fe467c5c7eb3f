// Hostile files and privacy: each case is a small file made here. A file is refused with its
// reason or rendered with its warning, no small file takes the machine, and no export keeps a
// picture that resembles the unblurred photo (every embedded picture is extracted and compared).
#include "effects/CoreFilterObject.h"
#include "imagefiles/EmbeddedImageScan.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/GifEncoder.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoFile.h"
#include "support/EmbeddedImages.h"
#include "support/HostileFiles.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <exiv2/exiv2.hpp>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using HostileFiles::HiddenCopy;

namespace {

// A small GIF frame on a logical screen of another size (the screen is what Qt's decoder
// allocates, whatever its size() reports).
QByteArray gifOnScreen(QSize frame, QSize screen)
{
    QImage image(frame, QImage::Format_RGB32);
    image.fill(QColor(120, 80, 40));
    QByteArray gif = GifEncoder::encode(image, 1);
    // In a GIF the screen width follows the six-byte signature at offset 6 and the height comes at
    // 8, both 16-bit little-endian. The frame's own size stands further on and is left as it was.
    qToLittleEndian<quint16>(quint16(screen.width()), gif.data() + 6);
    qToLittleEndian<quint16>(quint16(screen.height()), gif.data() + 8);
    return gif;
}

// A copy this close to the photo would let anyone see what was hidden (the copies the
// fixtures hide reach 35 dB and more); the blurred export itself stays near 16 dB.
constexpr double kResembles = 25.0;

// Empty when the file cannot be opened, as after a refused export that wrote nothing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Exported
{
    ExportPipeline::Outcome outcome;
    // Read from disk after the run, so the checks see what was really written and not what the
    // pipeline reports.
    QByteArray bytes;
};

// The editor's export of `source` to `output`: the whole photo painted, blur 100, or no mask.
Exported exportPhoto(const QString &source, const QString &output, bool masked = true)
{
    auto settings = std::make_shared<CoreFilterObject>();
    settings->setBlurAmount(100.0f);
    settings->setVignetteAmount(0.0f);
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(source);
    ExportPipeline::Request request;
    request.imageUrl = source;
    request.settings = settings;
    if (masked) {
        // Far smaller than the photo, which does not matter for a plain white mask: scaled to any
        // size it still covers everything.
        QImage mask(64, 48, QImage::Format_RGB32);
        mask.fill(Qt::white);
        request.maskImage = mask;
    }
    request.outputPath = output;
    // The output's suffix chooses the format, both as the only type offered and as the preferred
    // one.
    const QString extension = QFileInfo(output).suffix();
    request.writing = ExportPipeline::writingContext(*photo, {extension}, extension, 0.9f);
    Exported exported;
    exported.outcome = ExportPipeline::run(request);
    exported.bytes = readAll(output);
    return exported;
}

// What `readBack()` finds in a written file. A field stays empty or false when its entry is
// missing.
struct ReadBack
{
    QString make;
    QStringList keywords;
    // Only tells whether a latitude exists; its value is not compared.
    bool latitude = false;
    QString title;
    QString xmp(const char *key) const { return xmpValues.value(QLatin1String(key)); }
    QMap<QString, QString> xmpValues;
};

// An exiv2 error is logged and what was gathered so far is returned, so an unreadable file fails
// in the caller's comparisons.
ReadBack readBack(const QString &path)
{
    ReadBack back;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        const auto make = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make"));
        if (make != image->exifData().end())
            back.make = QString::fromStdString(make->toString()).trimmed();
        back.latitude = image->exifData().findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) !=
                        image->exifData().end();
        for (const auto &datum : image->iptcData())
            if (datum.key() == "Iptc.Application2.Keywords")
                back.keywords << QString::fromStdString(datum.toString());
        for (const auto &datum : image->xmpData())
            back.xmpValues.insert(QString::fromStdString(datum.key()),
                                  QString::fromStdString(datum.toString()));
        // exiv2 prints this value as `lang="x-default" Quay`, and the part after the last space is
        // the title. It works for one-word titles only: "Old Quay" would give "Quay".
        back.title = back.xmp("Xmp.dc.title").section(QLatin1Char(' '), -1);
    } catch (const std::exception &error) {
        qWarning() << "exiv2:" << error.what();
    }
    return back;
}

// Counts the times a file is opened while `work` runs.
class OpenCounter
{
public:
    // The watch starts here, so the counter must be made after the file is written and before the
    // work to be measured.
    explicit OpenCounter(const QString &path)
    {
        // Non-blocking, so that `opens()` can empty the queue and return instead of waiting for
        // another event.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenCounter()
    {
        // Closing the descriptor also removes its watch.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;
    bool isValid() const { return m_fd >= 0; }
    // Empties the queue, so the result is the number of openings since the previous call and not
    // since the start.
    int opens()
    {
        int count = 0;
        // Events are read in place through a cast pointer, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            // With nothing left to read the call fails at once, and that ends the loop.
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                count += (event->mask & IN_OPEN) ? 1 : 0;
                // Events vary in length: a fixed header, then `len` bytes of name. Stepping by the
                // header alone would land inside a name whenever there is one.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int m_fd = -1;
};

} // namespace

// The tests share a scratch folder and one generated photo. Most follow the same path: a fixture
// is saved, `exportPhoto()` runs it through the real pipeline, and the result is judged by
// `readBack()`, by the warnings or by the pictures extracted from its bytes. Others ask
// `ImageSource`, `ImageLimits` or `EmbeddedImageScan` directly.
class TestHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Runs after every row, also a failed one. A failing check returns early, and the pretended
    // amount of memory would otherwise carry over to the next test.
    void cleanup() { ImageLimits::setAvailableMemoryForTesting(std::nullopt); }

    void noUnblurredCopyLeaves_data();
    void noUnblurredCopyLeaves();
    void sourceTextIsNotReemitted();

    void refused_data();
    void refused();
    void gifDecodesAtTheSizeItStates();
    void memoryExhaustionIsNamed();
    void cutJpegRendersWithAWarning();
    void lyingChunkAfterTheImageDataIsLeftOut();
    void oversizedXmpIsLeftOutAlone();
    void largeXmpKeepsTheOtherMetadata_data();
    void largeXmpKeepsTheOtherMetadata();
    void resolutionCarriesIntoEveryOutput_data();
    void resolutionCarriesIntoEveryOutput();
    void pngProfileKeepsAName();

    void budgetCountsThePipeline();
    void maskIsAdmittedAndDecodedAtThePhotosSize();
    void eachInputIsOpenedOnce();

    void scanFindsPicturesInEveryForm_data();
    void scanFindsPicturesInEveryForm();
    void scanOfAFileInPartsIsTheScanOfTheFile();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/hostile-XXXXXX")};
    // Made once in `initTestCase()`, before the data functions that use it run. Its fine detail is
    // what makes a blurred version measurably different.
    QImage m_photo;
};

void TestHostile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_photo = HostileFiles::detailedPhoto(QSize(320, 240));
}

// Seven hiding places, three sources and three outputs make 63 rows.
void TestHostile::noUnblurredCopyLeaves_data()
{
    QTest::addColumn<HiddenCopy>("how");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    for (HiddenCopy how :
         {HiddenCopy::XmpGImage, HiddenCopy::IptcPreview, HiddenCopy::MakerNotePreview,
          HiddenCopy::UnknownMakerNote, HiddenCopy::PrivateExifTag, HiddenCopy::DngOriginalRaw,
          HiddenCopy::XmpThumbnail})
        for (const char *source : {"jpg", "tif", "png"})
            for (const char *output : {"jpeg", "tiff", "png"})
                QTest::addRow("%s, %s to %s", qPrintable(HostileFiles::hiddenCopyName(how)), source,
                              output)
                    << how << QString::fromLatin1(source) << QString::fromLatin1(output);
}

void TestHostile::noUnblurredCopyLeaves()
{
    QFETCH(HiddenCopy, how);
    QFETCH(QString, source);
    QFETCH(QString, output);
    // The row's tag becomes part of the file names, so rows do not share files. Spaces turn into
    // dashes, and commas and colons are dropped.
    const QString name = QString::fromLatin1(QTest::currentDataTag())
                             .replace(QLatin1Char(' '), QLatin1Char('-'))
                             .remove(QLatin1Char(','))
                             .remove(QLatin1Char(':'));
    const QString in = path(name + QStringLiteral("-source.") + source);
    const QString out = path(name + QStringLiteral("-result.") + output);
    QVERIFY(HostileFiles::writeWithHiddenCopy(in, m_photo, how));

    // The fixture does hide a copy that resembles the photo.
    double best = 0;
    // The picture starting at byte 0 is the photo itself and would match whatever the fixture did,
    // so only pictures further in count. The best must pass 30 dB, 5 above the limit, which shows
    // that the extractor finds this kind of copy and that its absence later means something.
    for (const auto &found : EmbeddedImages::extract(readAll(in)))
        if (!found.where.endsWith(QLatin1String("at byte 0 of the file")))
            best = std::max(best, EmbeddedImages::psnr(found.image, m_photo));
    QVERIFY2(best > kResembles + 5, qPrintable(QStringLiteral("best %1 dB").arg(best)));

    const Exported exported = exportPhoto(in, out);
    QVERIFY2(exported.outcome.written && exported.outcome.written->ok,
             qPrintable(exported.outcome.problem.message));
    const QList<EmbeddedImages::Found> pictures = EmbeddedImages::extract(exported.bytes);
    QVERIFY(!pictures.isEmpty()); // the written picture itself
    for (const auto &found : pictures) {
        const double similarity = EmbeddedImages::psnr(found.image, m_photo);
        QVERIFY2(
            similarity < kResembles,
            qPrintable(
                QStringLiteral("%1 resembles the photo: %2 dB").arg(found.where).arg(similarity)));
    }

    // The ordinary metadata stays.
    const ReadBack back = readBack(out);
    // That fixture needs an Olympus make for its maker note to be recognised, so the expected make
    // differs for this one case.
    QCOMPARE(back.make, how == HiddenCopy::MakerNotePreview
                            ? QStringLiteral("OLYMPUS IMAGING CORP.")
                            : QStringLiteral("Kestrel"));
    QVERIFY(back.latitude);
    QCOMPARE(back.keywords, QStringList{QStringLiteral("harbour")});
    QCOMPARE(back.title, QStringLiteral("Quay"));
}

void TestHostile::sourceTextIsNotReemitted()
{
    // A PNG whose text chunks carry an XMP packet with a base64 thumbnail and a comment.
    QImage photo = m_photo;
    const QByteArray thumbnail = HostileFiles::jpegOf(
        m_photo.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // This keyword is the one PNG uses for XMP. Qt writes such texts out as text chunks, and a
    // loaded image can carry them along in the same way, so an export that saved the image with
    // its texts would repeat them.
    photo.setText(
        QStringLiteral("XML:com.adobe.xmp"),
        QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\" "
                       "xmpGImg:image=\"%1\"/></rdf:RDF></x:xmpmeta>")
            .arg(QString::fromLatin1(thumbnail.toBase64())));
    // A word that occurs nowhere else, so finding it in an export can only mean that this text was
    // copied.
    photo.setText(QStringLiteral("Comment"), QStringLiteral("taken at the quay, secretly"));
    const QString in = path(QStringLiteral("texts.png"));
    QVERIFY(HostileFiles::save(in, HostileFiles::pngOf(photo)));

    for (const char *format : {"jpeg", "png", "tiff"}) {
        const QString out = path(QStringLiteral("texts-result.") + QLatin1String(format));
        const Exported exported = exportPhoto(in, out, false);
        QVERIFY2(exported.outcome.written && exported.outcome.written->ok,
                 qPrintable(exported.outcome.problem.message));
        QVERIFY2(!exported.bytes.contains("secretly"), format);
        QVERIFY2(!exported.bytes.contains("XML:com.adobe.xmp"), format);
        // Unmasked, the written picture is the photo itself: every other picture is foreign.
        for (const auto &found : EmbeddedImages::extract(exported.bytes))
            QVERIFY2(found.where.startsWith(QString::fromLatin1(format).toUpper() +
                                            QStringLiteral(" at byte 0 of the file")),
                     qPrintable(found.where));
    }
}

// Each row gives the bytes, a file name, the expected kind of problem and a piece of its message.
// A name starting with a slash is used as an absolute path; the others go into the scratch folder.
void TestHostile::refused_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: made by the test itself
    QTest::addColumn<QString>("name");
    QTest::addColumn<ImageProblem::Kind>("kind");
    QTest::addColumn<QString>("reason");
    using Kind = ImageProblem::Kind;
    // 38000 x 38000 is 1,444,000,000 pixels. At 16 bytes each that is about 23.1 GB, well over the
    // 8 GB the test pretends to have.
    QTest::newRow("JPEG stating 38000 x 38000")
        << HostileFiles::jpegStatingSize({38000, 38000}) << "huge.jpg" << Kind::TooLarge
        << "states 38000 x 38000 pixels";
    // At one byte a pixel 900 MB would fit easily. It is refused because the estimate is 16 bytes
    // a pixel, about 14.4 GB.
    QTest::newRow("grey PNG of 30000 x 30000")
        << HostileFiles::greyPngStatingSize({30000, 30000}) << "grey.png" << Kind::TooLarge
        << "states 30000 x 30000 pixels";
    // The frame is only 64 x 48, so a check of the frame size alone would let this through.
    QTest::newRow("GIF frame on a 65535 x 65535 screen")
        << gifOnScreen({64, 48}, {65535, 65535}) << "screen.gif" << Kind::TooLarge
        << "states 65535 x 65535 pixels";
    QTest::newRow("SVG named .jpg")
        << HostileFiles::svg({30000, 30000}) << "drawing.jpg" << Kind::NotAnImage
        << "is an SVG drawing, not a JPEG, PNG, TIFF, BMP, GIF";
    QTest::newRow("SVG pulling in a file")
        << HostileFiles::svg({64, 48}, QStringLiteral("file:///etc/hostname")) << "pull.jpg"
        << Kind::NotAnImage << "is an SVG drawing, not a JPEG";
    // The largest length a PNG chunk may state, 2147483647 bytes. It stands before the image data,
    // so there is no picture to fall back on.
    QTest::newRow("PNG chunk claiming 2 GB")
        << HostileFiles::pngWithLyingChunk(0x7FFFFFFF, true) << "liar.png" << Kind::Damaged
        << "states 2147483647 bytes, but the file holds";
    // 500 bytes end before any pixel data. A JPEG cut later is rendered with a warning instead,
    // which has its own test.
    QTest::newRow("JPEG cut after 500 bytes")
        << HostileFiles::cutJpeg(m_photo, 500) << "cut.jpg" << Kind::Damaged << "no image data";
    QTest::newRow("empty file") << QByteArray() << "empty.jpg" << Kind::NotAnImage << "is empty";
    QTest::newRow("folder") << QByteArray() << "folder.jpg" << Kind::NotRegularFile
                            << "is a folder, not an image file";
    QTest::newRow("FIFO") << QByteArray() << "pipe.jpg" << Kind::NotRegularFile
                          << "is a named pipe (FIFO)";
    QTest::newRow("device") << QByteArray() << "/dev/null" << Kind::NotRegularFile << "is a device";
    QTest::newRow("missing") << QByteArray() << "missing.jpg" << Kind::NotFound << "does not exist";
    // The content is a sound JPEG, so the missing permission is the only possible reason for a
    // refusal.
    QTest::newRow("unreadable") << HostileFiles::jpegOf(m_photo) << "locked.jpg"
                                << Kind::PermissionDenied << "permission denied";
}

void TestHostile::refused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(ImageProblem::Kind, kind);
    QFETCH(QString, reason);
    const QString file = name.startsWith(QLatin1Char('/')) ? name : path(name);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Opening a FIFO for reading waits for a writer, and none ever comes here. The kind of file
    // must therefore be found out before it is opened, or the test would hang.
    if (tag == u"folder")
        QVERIFY(QDir().mkpath(file));
    else if (tag == u"FIFO")
        QVERIFY(QFileInfo::exists(file) ||
                ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    else if (tag == u"empty file" || !content.isEmpty())
        QVERIFY(HostileFiles::save(file, content));
    if (tag == u"unreadable") {
        if (::geteuid() == 0)
            QSKIP("The superuser may read any file");
        // Only possible after the content is saved. Deleting the file later needs rights on the
        // folder, not on the file.
        QFile::setPermissions(file, QFileDevice::WriteOwner);
    }
    // A machine with 8 GB free: the stated sizes do not fit.
    ImageLimits::setAvailableMemoryForTesting(qint64(8) << 30);

    // A file can be stopped at three points: on opening, when its memory need is weighed, or on
    // decoding. The first to fail supplies the problem. If none does, `problem` is not the
    // expected kind and the comparison fails.
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = ImageSource::open(file, &problem);
    if (source) {
        const ImageLimits::Check admitted = source->admitForEditing();
        problem = admitted.accepted ? source->decode().problem : admitted.problem;
    }
    QCOMPARE(problem.kind, kind);
    QVERIFY2(problem.message.contains(reason), qPrintable(problem.message));
    // The product is made in 64 bits from its first factor on: 65535 x 65535 alone is more than a
    // 32-bit `int` holds.
    if (kind == ImageProblem::Kind::TooLarge) {
        // Counted at four bytes a pixel (grey becomes RGB) for every full-size copy.
        QVERIFY(problem.neededBytes >=
                qint64(problem.pixelSize.width()) * problem.pixelSize.height() * 16);
        QCOMPARE(problem.availableBytes, qint64(8) << 30);
        QVERIFY2(problem.message.contains(QLatin1String("8192 MB are free")),
                 qPrintable(problem.message));
    }

    // The export says the same and writes nothing.
    if (kind != ImageProblem::Kind::NotRegularFile || tag != u"device") {
        // Named after the row, so no other row's result can make the check for a missing output
        // fail.
        const QString out = path(QStringLiteral("refused-%1.jpeg").arg(tag).replace(' ', '-'));
        const Exported exported = exportPhoto(file, out);
        QVERIFY(exported.outcome.image.isNull());
        QVERIFY(exported.outcome.photoUnreadable());
        QCOMPARE(exported.outcome.problem.kind, kind);
        QVERIFY(!QFile::exists(out));
    }
}

void TestHostile::gifDecodesAtTheSizeItStates()
{
    // The budget and every full-size copy are sized by the stated size.
    for (const QSize screen : {QSize(64, 3000), QSize(3000, 20), QSize(32, 24)}) {
        // The 64 x 48 frame meets a screen much taller, one much wider but lower, and one smaller
        // both ways. In each case the decoded image must have the stated size, since memory was
        // reckoned from that.
        const std::shared_ptr<const ImageSource> source =
            ImageSource::fromBytes(gifOnScreen({64, 48}, screen), QStringLiteral("screen.gif"));
        QVERIFY(source);
        const ImageSource::Decoded decoded = source->decode();
        QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
        QCOMPARE(decoded.image.size(), source->uprightSize());
    }
}

void TestHostile::memoryExhaustionIsNamed()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("The address sanitizer reserves its shadow memory in the capped address space and "
          "ends the process instead of failing the allocation");
#endif
    // The budget is told there is room, but the address space is capped a little above what
    // this process has mapped: the pipeline runs out part-way and must say so.
    const QString in = path(QStringLiteral("roomy.jpg"));
    // 12 million pixels, so one 32-bit copy takes 48 million bytes, large against the room left
    // below.
    QImage pixels(4000, 3000, QImage::Format_RGB32);
    pixels.fill(qRgb(120, 130, 140));
    QVERIFY(HostileFiles::save(in, HostileFiles::jpegOf(pixels)));
    // Given back before the process is measured; otherwise its 48 million bytes would count as
    // mapped and widen the cap.
    pixels = QImage();
    exportPhoto(in, path(QStringLiteral("warm-up.jpeg"))); // threads and caches in place
    // Lets the export pass the budget, so that it meets a real failed allocation later on.
    ImageLimits::setAvailableMemoryForTesting(qint64(64) << 30);
    qint64 mapped = 0;
    {
        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        // The line reads like `VmSize:  123456 kB`. What follows the seven-character label is
        // trimmed, its first word taken and turned from kilobytes into bytes.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                mapped = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    QVERIFY(mapped > 0);
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_AS, &saved) == 0);
    rlimit capped = saved;
    // About 105 million bytes beyond what is mapped now: room for two full-size copies, while a
    // masked blend holds four.
    capped.rlim_cur = rlim_t(mapped + 100 * 1024 * 1024);
    QVERIFY(::setrlimit(RLIMIT_AS, &capped) == 0);
    // No check stands between setting the cap and lifting it. A failing one would return at once
    // and leave the rest of the tests under the cap.
    const Exported exported = exportPhoto(in, path(QStringLiteral("roomy-result.jpeg")));
    ::setrlimit(RLIMIT_AS, &saved);
    QVERIFY(exported.outcome.image.isNull());
    QCOMPARE(exported.outcome.problem.kind, ImageProblem::Kind::NotEnoughMemory);
    QVERIFY2(exported.outcome.problem.message.contains(QLatin1String("not enough memory"),
                                                       Qt::CaseInsensitive),
             qPrintable(exported.outcome.problem.message));
}

void TestHostile::cutJpegRendersWithAWarning()
{
    const QString file = path(QStringLiteral("half.jpg"));
    const QByteArray whole = HostileFiles::jpegOf(m_photo, 90);
    // Half of the file reaches well into the pixel data, so there are rows to show and rows to
    // report missing.
    QVERIFY(HostileFiles::save(file, whole.left(whole.size() / 2)));
    const Exported exported = exportPhoto(file, path(QStringLiteral("half-result.png")));
    QVERIFY2(exported.outcome.written && exported.outcome.written->ok,
             qPrintable(exported.outcome.problem.message));
    const QString warnings = exported.outcome.warnings.join(QLatin1Char('\n'));
    // The message counts rows out of the photo's height of 240. How many are missing depends on
    // the encoder, so that number is not compared.
    QVERIFY2(warnings.contains(QLatin1String("is cut off after")) &&
                 warnings.contains(QLatin1String("of 240 are missing")),
             qPrintable(warnings));
}

void TestHostile::lyingChunkAfterTheImageDataIsLeftOut()
{
    const QString file = path(QStringLiteral("liar-after.png"));
    // The same false length that gets a file refused when it stands before the image data. After
    // it the picture is complete, so it is kept and only the remainder is given up.
    QVERIFY(HostileFiles::save(file, HostileFiles::pngWithLyingChunk(0x7FFFFFFF, false)));
    const std::shared_ptr<const ImageSource> source = ImageSource::open(file);
    QVERIFY(source);
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    QCOMPARE(decoded.image.size(), QSize(64, 48));
    QVERIFY2(
        source->warnings().join(' ').contains(QLatin1String("the rest of the file was left out")),
        qPrintable(source->warnings().join(' ')));
}

void TestHostile::oversizedXmpIsLeftOutAlone()
{
    const QString file = path(QStringLiteral("big-xmp.png"));
    // 1.5 MB of XMP beside an ordinary EXIF block. The next checks show that dropping the one
    // leaves the other readable.
    QVERIFY(HostileFiles::save(file, HostileFiles::pngWithXmpOf(1536 * 1024)));
    const std::shared_ptr<const ImageSource> source = ImageSource::open(file);
    QVERIFY(source);
    QCOMPARE(source->properties().value("{TIFF}").toMap().value("Make").toString(),
             QStringLiteral("Kestrel"));
    QVERIFY2(source->warnings().join(' ').contains(QLatin1String("The XMP block")),
             qPrintable(source->warnings().join(' ')));
    const QString out = path(QStringLiteral("big-xmp-result.jpeg"));
    const Exported exported = exportPhoto(file, out);
    QVERIFY(exported.outcome.written && exported.outcome.written->ok);
    QCOMPARE(readBack(out).make, QStringLiteral("Kestrel"));
    // 200 KB is far less than the 1.5 MB block, so a result this small cannot have carried it
    // over.
    QVERIFY(exported.bytes.size() < 200 * 1024);
}

void TestHostile::largeXmpKeepsTheOtherMetadata_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("xmpBytes");
    // Just inside one JPEG segment, and far beyond it (legal in a PNG): beyond the bound either
    // way.
    QTest::newRow("60 KB in a JPEG") << "jpg" << 58 * 1024;
    // 307,200 bytes, against 59,392 in the row above. A JPEG segment holds at most 65,533 bytes of
    // content, so only the smaller one fits there with the rest of its packet.
    QTest::newRow("300 KB in a PNG") << "png" << 300 * 1024;
}

void TestHostile::largeXmpKeepsTheOtherMetadata()
{
    QFETCH(QString, source);
    QFETCH(int, xmpBytes);
    const QString in = path(QStringLiteral("large-xmp.") + source);
    // This fixture supplies the ordinary entries that must survive: make, latitude, keyword and
    // title. The long property is added on top.
    QVERIFY(HostileFiles::writeWithHiddenCopy(in, m_photo, HiddenCopy::PrivateExifTag));
    TestPhotos::Metadata more;
    more.xmp.insert(QStringLiteral("Xmp.dc.source"), QString(xmpBytes, QLatin1Char('q')));
    QVERIFY(TestPhotos::addMetadata(in, more));

    const QString out = path(QStringLiteral("large-xmp-result.jpeg"));
    const Exported exported = exportPhoto(in, out);
    QVERIFY2(exported.outcome.written && exported.outcome.written->ok,
             qPrintable(exported.outcome.problem.message));
    const ReadBack back = readBack(out);
    QCOMPARE(back.make, QStringLiteral("Kestrel"));
    QVERIFY(back.latitude);
    QCOMPARE(back.keywords, QStringList{QStringLiteral("harbour")});
    QCOMPARE(back.title, QStringLiteral("Quay"));
    // The long property alone stays behind, named in the one warning about long values.
    QVERIFY(back.xmp("Xmp.dc.source").isEmpty());
    // JPEG writers that spread a long packet over several segments leave this property in the main
    // one. Its absence shows the value was dropped and not moved elsewhere.
    QVERIFY(back.xmp("Xmp.xmpNote.HasExtendedXMP").isEmpty());
    const QStringList warnings = exported.outcome.written->metadataWarnings;
    // Exactly one mention: silence would hide the loss, and two would report it twice.
    QCOMPARE(warnings.filter(QStringLiteral("Xmp.dc.source")).size(), 1);
    // Searches the raw file too, in case a piece of the value lies where exiv2 does not look.
    QVERIFY(!exported.bytes.contains("qqqqqqqq"));
}

void TestHostile::resolutionCarriesIntoEveryOutput_data()
{
    QTest::addColumn<QString>("output");
    for (const char *format : {"jpeg", "tiff", "png", "bmp"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestHostile::resolutionCarriesIntoEveryOutput()
{
    QFETCH(QString, output);
    const QString in = path(QStringLiteral("300dpi.jpg"));
    TestPhotos::Metadata metadata;
    metadata.dpiX = 300;
    metadata.dpiY = 300;
    QVERIFY(TestPhotos::writeJpeg(in, m_photo, metadata));
    const QString out = path(QStringLiteral("300dpi-result.") + output);
    const Exported exported = exportPhoto(in, out);
    QVERIFY(exported.outcome.written && exported.outcome.written->ok);
    const std::shared_ptr<const ImageSource> back = ImageSource::open(out);
    QVERIFY(back);
    // Rounded because PNG and BMP store whole pixels per metre: 300 dpi is 11811.02, kept as
    // 11811, which reads back as 299.9994.
    QCOMPARE(qRound(back->properties().value("DPIWidth").toDouble()), 300);
    QCOMPARE(qRound(back->properties().value("DPIHeight").toDouble()), 300);
}

void TestHostile::pngProfileKeepsAName()
{
    const QString in = path(QStringLiteral("profiled.jpg"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.iccProfile = TestPhotos::iccProfileNamed(QStringLiteral("Harbour RGB"));
    QVERIFY(TestPhotos::writeJpeg(in, m_photo, metadata));
    const QString out = path(QStringLiteral("profiled-result.png"));
    const Exported exported = exportPhoto(in, out);
    QVERIFY(exported.outcome.written && exported.outcome.written->ok);
    // Finds the chunk's type. Its data starts four bytes later with the profile name and a NUL, so
    // 80 bytes are enough for the longest name of 79 and its terminator.
    const qsizetype chunk = exported.bytes.indexOf("iCCP");
    QVERIFY(chunk > 0);
    // The keyword before the profile: 1 to 79 characters, as libpng-based readers demand.
    const QByteArray name = exported.bytes.mid(chunk + 4, 80).split('\0').value(0);
    QCOMPARE(name, QByteArray("Harbour RGB"));
    // Read through the program's own reader as well, which takes the name by its own route.
    QCOMPARE(ImageSource::open(out)->properties().value("ProfileName").toString(),
             QStringLiteral("Harbour RGB"));
}

void TestHostile::budgetCountsThePipeline()
{
    // One record is changed step by step, so each check builds on the settings left by the one
    // before. The exact comparisons need the blur at 0, because the blur adds working memory of
    // its own.
    ImageLimits::Work work;
    work.size = QSize(6000, 4000);
    work.output = ImageFileFormat::JPEG;
    work.turnsBack = false;
    work.blurAmount = 0;
    // 24,000,000 pixels, so the 16 bytes a pixel expected below come to 384,000,000.
    const qint64 pixels = 6000 * 4000;
    // Four full-size 32-bit copies at the blend: the photo, its blurred layer, the mask and
    // the composite.
    QCOMPARE(ImageLimits::peakBytes(work), pixels * 16);
    work.decodedFormat = QImage::Format_Grayscale8; // grey becomes RGB
    QCOMPARE(ImageLimits::peakBytes(work), pixels * 16);
    // A 16-bit photo takes 8 bytes a pixel where the others take 4, and the copy adds 4 more: 16 +
    // 4 + 4 = 24.
    work.decodedFormat = QImage::Format_RGBA64; // 16 bits a channel, plus a 32-bit copy to blend
    QCOMPARE(ImageLimits::peakBytes(work), pixels * 24);
    work.decodedFormat = QImage::Format_RGB32;
    work.blurAmount = 100;
    QVERIFY(ImageLimits::peakBytes(work) > pixels * 16); // the blur's rows
    // Without a mask there are fewer layers to hold at once, so the need must fall below the
    // masked figure.
    work.masked = false;
    work.blurAmount = 0;
    QVERIFY(ImageLimits::peakBytes(work) < pixels * 16);
    // The editor's own copy adds one more 32-bit image: 16 + 4 = 20 bytes a pixel.
    work.editorCopy = true;
    work.masked = true;
    QCOMPARE(ImageLimits::peakBytes(work), pixels * 20);
}

void TestHostile::maskIsAdmittedAndDecodedAtThePhotosSize()
{
    // A mask stating 20000 x 20000 over a few bytes, for a 1 MP photo.
    const QString huge = path(QStringLiteral("huge-mask.png"));
    QVERIFY(TestPhotos::writeBombPng(huge, {20000, 20000}));
    // Opening must succeed, since it is the stated size that the admission has to judge before any
    // pixel is decoded.
    const std::shared_ptr<const ImageSource> hugeMask = ImageSource::open(huge);
    QVERIFY(hugeMask);
    const qint64 needed =
        ImageLimits::maskPeakBytes(hugeMask->storedSize(), hugeMask->decodedFormat(),
                                   QSize(1200, 800), hugeMask->decodesScaled());
    QVERIFY(needed >= qint64(20000) * 20000 * 4);
    // The mask needs at least 20000 x 20000 x 4, that is 1.6 billion bytes, and 1 GB is about 1.07
    // billion, so it is refused although the photo is small.
    ImageLimits::setAvailableMemoryForTesting(qint64(1) << 30);
    QVERIFY(!ImageLimits::admit(hugeMask->displayName(), hugeMask->storedSize(), needed,
                                QStringLiteral("reading it as a mask"))
                 .accepted);

    // A JPEG mask decodes scaled: far less than its own size.
    const QString large = path(QStringLiteral("large-mask.jpg"));
    // Decoded in full this mask would take 48 million bytes. The bound below is 12 million, a
    // single byte for each of its pixels.
    QImage pixels(4000, 3000, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    QVERIFY(HostileFiles::save(large, HostileFiles::jpegOf(pixels)));
    const std::shared_ptr<const ImageSource> mask = ImageSource::open(large);
    QVERIFY(mask && mask->decodesScaled());
    QVERIFY(ImageLimits::maskPeakBytes(mask->storedSize(), mask->decodedFormat(), QSize(400, 300),
                                       true) < qint64(4000) * 3000);
    const ImageSource::Decoded decoded = mask->decodeScaled(QSize(400, 300));
    QCOMPARE(decoded.image.size(), QSize(400, 300));
}

void TestHostile::eachInputIsOpenedOnce()
{
    const QString in = path(QStringLiteral("counted.jpg"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    // A turned photo with a thumbnail gives the export more to look up than pixels alone, so a
    // second reading for any of it would be counted.
    metadata.orientation = 6;
    metadata.exifThumbnail = true;
    QVERIFY(TestPhotos::writeJpeg(in, m_photo, metadata));
    // Made after the fixture is written, so that its writing does not count.
    OpenCounter counter(in);
    if (!counter.isValid())
        QSKIP("No inotify here");

    // The export from a path: one opening for pixels, properties and metadata.
    auto settings = std::make_shared<CoreFilterObject>();
    settings->setBlurAmount(60.0f);
    ExportPipeline::Request request;
    request.imageUrl = in;
    request.settings = settings;
    request.maskImage = QImage(32, 24, QImage::Format_RGB32);
    request.maskImage.fill(Qt::white);
    request.outputPath = path(QStringLiteral("counted-result.jpeg"));
    // Filled in by hand with only the path, so no record has been read in advance and the pipeline
    // has to fetch everything itself.
    request.writing.fileTypeToExportImage = QStringLiteral("jpeg");
    request.writing.sourceFilePath = in;
    request.writing.metaInfoDict = QVariantMap{};
    QVERIFY(ExportPipeline::run(request).written->ok);
    // This call also resets the count for the next step.
    QCOMPARE(counter.opens(), 1);

    // The editor's record handed to the export: no opening at all.
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(in);
    // Building the record costs the one opening; the context made from it next must carry all that
    // the export needs.
    QCOMPARE(counter.opens(), 1);
    request.writing = ExportPipeline::writingContext(*photo, {"jpeg"}, "jpeg", 0.9f);
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    QVERIFY(outcome.written->ok);
    QCOMPARE(counter.opens(), 0);
    // Zero openings would be easy to reach by dropping the metadata, so the make has to arrive as
    // well.
    QCOMPARE(readBack(request.outputPath).make, QStringLiteral("Kestrel"));
}

// Each row has a block of bytes, one picture that is allowed in it, and whether a finding is
// expected. Besides real pictures there are look-alikes, which must not be reported, or ordinary
// metadata would be thrown away.
void TestHostile::scanFindsPicturesInEveryForm_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("allowed");
    QTest::addColumn<bool>("found");
    const QByteArray jpeg = HostileFiles::jpegOf(m_photo.scaled(32, 24), 60);
    const QByteArray png = HostileFiles::pngOf(m_photo.scaled(32, 24));
    QByteArray tiff;
    {
        const QString file = path(QStringLiteral("scan.tif"));
        QVERIFY(TestPhotos::writeTiff(file, m_photo.scaled(32, 24)));
        tiff = readAll(file);
    }
    const QByteArray around("some text around it ");
    QTest::newRow("JPEG") << around + jpeg + around << QByteArray() << true;
    QTest::newRow("PNG") << around + png << QByteArray() << true;
    QTest::newRow("TIFF with pixels") << around + tiff << QByteArray() << true;
    QTest::newRow("base64 JPEG") << around + jpeg.toBase64() << QByteArray() << true;
    QTest::newRow("base64 PNG") << around + png.toBase64() << QByteArray() << true;
    QTest::newRow("base64 TIFF") << around + tiff.toBase64() << QByteArray() << true;
    QTest::newRow("hexadecimal JPEG") << around + jpeg.toHex() << QByteArray() << true;
    // The thumbnail the writer made itself is the one picture let through.
    QTest::newRow("the writer's own thumbnail") << around + jpeg + around << jpeg << false;
    // The allowance covers that one picture only and does not excuse its neighbour.
    QTest::newRow("a second picture beside it") << jpeg + png << jpeg << true;
    // 26 bytes of a valid little-endian TIFF: one directory at offset 8 with a single entry, tag
    // 0x010F, holding "abc". EXIF blocks have this same structure, so a TIFF header alone cannot
    // count as a picture.
    QTest::newRow("TIFF header without pixels")
        << QByteArray("II*\0\x08\0\0\0\x01\0\x0f\x01\x02\0\x04\0\0\0abc\0\0\0\0\0", 26)
        << QByteArray() << false;
    QTest::newRow("plain text") << QByteArray("Harbour at dawn, ISO 100, f/8") << QByteArray()
                                << false;
    // A signature is no picture until what follows it decodes.
    const QByteArray marker("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    QTest::newRow("JPEG start marker over table values")
        << around + marker + QByteArray(300, '\x7F') + around << QByteArray() << false;
    QTest::newRow("PNG signature over nothing")
        << around + png.left(16) + QByteArray(200, '\0') << QByteArray() << false;
    QTest::newRow("base64 of a start marker over nothing")
        << around + (marker + QByteArray(90, 'x')).toBase64() << QByteArray() << false;
    // A candidate that fails to decode must not end the search, as the real picture comes after
    // it.
    QTest::newRow("a lone marker before a picture")
        << marker + around + jpeg << QByteArray() << true;
    // The cut falls 120 bytes after the start of the scan marker. The few rows this leaves can
    // still show something, so it counts as a picture.
    QTest::newRow("a JPEG cut in its scan")
        << around + jpeg.left(jpeg.indexOf(QByteArray("\xFF\xDA", 2)) + 120) << QByteArray()
        << true;
    // None of the 40 markers decodes to anything, and a single one over nothing is not reported.
    // So many of them are: once the limit on decoding is reached, the block counts as holding a
    // picture.
    QByteArray markers;
    for (int i = 0; i < 40; ++i)
        markers += marker + "...";
    QTest::newRow("more start markers than are decoded") << markers << QByteArray() << true;
}

void TestHostile::scanFindsPicturesInEveryForm()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, allowed);
    QFETCH(bool, found);
    QCOMPARE(EmbeddedImageScan::findImage(block, allowed).has_value(), found);
}

void TestHostile::scanOfAFileInPartsIsTheScanOfTheFile()
{
    // A copy in the XMP, another in the EXIF and a third after the end of the picture.
    const QString xmpCopy = path(QStringLiteral("parts-xmp.jpg"));
    const QString exifCopy = path(QStringLiteral("parts-exif.jpg"));
    QVERIFY(HostileFiles::writeWithHiddenCopy(xmpCopy, m_photo, HiddenCopy::XmpGImage));
    QVERIFY(HostileFiles::writeWithHiddenCopy(exifCopy, m_photo, HiddenCopy::PrivateExifTag));
    const QByteArray exifFile = readAll(exifCopy);
    QByteArray file = readAll(xmpCopy);
    // The EXIF segment of the one goes in after the other's SOI.
    const qsizetype exifAt = exifFile.indexOf(QByteArray("\xFF\xE1", 2));
    QVERIFY(exifAt > 0);
    // A segment's length is big-endian and counts its own two bytes but not the marker's two, so
    // the whole segment is 2 + length bytes.
    const qsizetype exifLength = qFromBigEndian<quint16>(exifFile.constData() + exifAt + 2);
    file.insert(2, exifFile.mid(exifAt, 2 + exifLength));
    // Appended behind the end of the JPEG, where it belongs to neither EXIF nor XMP and should be
    // reported under "other".
    file += HostileFiles::pngOf(m_photo.scaled(32, 24));

    // Turns findings into "part:what" strings, so comparing two lists checks their order and
    // number as well as their contents.
    const auto described = [](const QList<EmbeddedImageScan::Finding> &findings) {
        QStringList list;
        for (const auto &finding : findings)
            list << EmbeddedImageScan::partName(finding.part) + QLatin1Char(':') + finding.what;
        return list;
    };
    const QStringList whole = described(EmbeddedImageScan::scan(file, ImageFileFormat::JPEG));
    for (const char *part : {"EXIF:", "XMP:", "other:"})
        QVERIFY2(!whole.filter(QLatin1String(part)).isEmpty(), part);

    // Cut at every segment before the picture's data, then anywhere at all.
    QList<QByteArray> atSegments;
    // `at` stands on a marker and `from` on the start of the piece not yet stored. The first piece
    // is thus the two bytes of the start marker, and each further one is a whole segment. The walk
    // stops at 0xDA, because what follows that segment is coded data without lengths.
    qsizetype from = 0, at = 2;
    while (quint8(file[at + 1]) != 0xDA) {
        // An empty part goes in after each piece, since such parts must not disturb the scan.
        atSegments << file.mid(from, at - from) << QByteArray();
        from = at;
        at += 2 + qFromBigEndian<quint16>(file.constData() + at + 2);
    }
    // The last part takes everything from the final segment before the scan to the end, including
    // the appended PNG.
    atSegments << file.mid(from);
    QCOMPARE(described(EmbeddedImageScan::scan(atSegments, ImageFileFormat::JPEG)), whole);
    // A cut at 1 splits the start marker and one at 3 splits the marker of the next segment. A
    // third of the way in is an arbitrary spot, and 5 from the end falls inside the closing chunk
    // of the appended PNG.
    for (const qsizetype cut : {qsizetype(1), qsizetype(3), file.size() / 3, file.size() - 5}) {
        const QList<QByteArray> parts = {file.left(cut), file.mid(cut)};
        QCOMPARE(described(EmbeddedImageScan::scan(parts, ImageFileFormat::JPEG)), whole);
    }
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
