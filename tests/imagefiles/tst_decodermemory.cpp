#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/PhotoFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include "PhotoCodecFixtures.h"

// The decoders of the camera and phone formats hold planes of their own beside the picture
// they give: a photo whose decoding would not fit the memory left is refused when it is
// admitted, with its numbers, rather than failing in the decoder; so is a 16-bit photo written
// at 16 bits. Each export runs in a child of this test whose address space prlimit bounds to
// what it uses already plus a room (and the file's bytes): for a JPEG, 14 bytes a pixel, more
// than the picture and its JPEG take, less than the decoders hold at their busiest (17 to 23
// bytes a pixel measured at these depths); for a 16-bit TIFF, 24, more than a 16-bit picture
// and an 8-bit file take, less than its 16-bit file beside it (26 measured).

namespace {

const QSize kSize(2400, 1600);

// The child: the export into JPEG, under a limit set on itself once the photo is read, as
// `prlimit --as` sets it. Prints the outcome.
int exportUnderLimit(const QString &photo, const QString &extension, qint64 room)
{
    const std::shared_ptr<PhotoFile> file = PhotoFile::initWithFileUrl(photo);
    if (!file || !file->source()) {
        std::printf("unreadable\n");
        return 1;
    }
    ExportPipeline::Request request;
    request.imageUrl = photo;
    request.settings = SliderTable::recordAtStart();
    request.writing = ExportPipeline::writingContext(*file, {extension}, extension, 0.9f);
    request.outputPath = photo + QStringLiteral("-out.") + extension;
    request.keepRendering = false;
    qint64 used = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    const QString limit = QStringLiteral("--as=%1:").arg(used + room);
    if (used == 0 ||
        QProcess::execute(QStringLiteral("prlimit"),
                          {QStringLiteral("--pid"), QString::number(getpid()), limit}) != 0) {
        std::printf("no limit\n");
        return 1;
    }
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    // Refused by the budget, or how it ended.
    const bool atAdmission = outcome.problem.kind == ImageProblem::Kind::TooLarge;
    std::printf("%s %lld %lld %s\n",
                outcome.written && outcome.written->ok ? "written"
                : atAdmission                          ? "refused"
                                                       : "failed",
                static_cast<long long>(outcome.problem.neededBytes),
                static_cast<long long>(outcome.problem.availableBytes),
                qPrintable(outcome.problem.message));
    return 0;
}

// A 16-bit picture of smooth ramps, quick to encode.
QImage ramps()
{
    QImage image(kSize, QImage::Format_RGBX64);
    for (int y = 0; y < kSize.height(); ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < kSize.width(); ++x)
            line[x] = qRgba64(quint16(x * 27), quint16(y * 40), quint16((x + y) * 16), 65535);
    }
    return image;
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Through one of Debian's encoders from a 16-bit PNG; false when it is missing or fails.
bool encode(const QString &tool, const QStringList &arguments, const QString &png)
{
    return !QStandardPaths::findExecutable(tool).isEmpty() && ramps().save(png) &&
           QProcess::execute(tool, arguments) == 0;
}

} // namespace

class TestDecoderMemory : public QObject
{
    Q_OBJECT

private slots:
    void refusedAtAdmission_data();
    void refusedAtAdmission();
};

void TestDecoderMemory::refusedAtAdmission_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("output");
    QTest::addColumn<double>("roomPerPixel");
    QTest::newRow("camera raw") << "dng"
                                << "jpg" << 14.0;
    QTest::newRow("HEIC of 10 bits") << "heic"
                                     << "jpg" << 14.0;
    QTest::newRow("JPEG XL of 16 bits") << "jxl"
                                        << "jpg" << 14.0;
    QTest::newRow("16-bit TIFF into 16-bit TIFF") << "tif"
                                                  << "tif" << 24.0;
}

void TestDecoderMemory::refusedAtAdmission()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BV_UNDER_ASAN
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BV_UNDER_ASAN)
    QSKIP("the sanitizer's shadow memory fills any address-space limit");
#endif
    QFETCH(QString, kind);
    QFETCH(QString, output);
    QFETCH(double, roomPerPixel);
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        QSKIP("no prlimit");
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.") + kind);
    const QString png = dir.filePath(QStringLiteral("photo16.png"));
    bool made = false;
    if (kind == QLatin1String("dng")) {
        const float neutral[3] = {0.5f, 1.0f, 0.7f};
        made = save(photo,
                    PhotoCodecFixtures::dng(
                        kSize, [](int x, int y, int c) { return quint16((x + y * 3 + c) % 16000); },
                        neutral));
    } else if (kind == QLatin1String("heic")) {
        made = encode(
            QStringLiteral("heif-enc"),
            {QStringLiteral("-b"), QStringLiteral("10"), png, QStringLiteral("-o"), photo}, png);
    } else if (kind == QLatin1String("jxl")) {
        made = encode(QStringLiteral("cjxl"), {png, photo, QStringLiteral("--quiet")}, png);
    } else {
        made = ramps().save(photo);
    }
    if (!made)
        QSKIP("the encoder is not installed");

    const qint64 room = qint64(roomPerPixel * kSize.width() * kSize.height()) + QFile(photo).size();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--export-under-limit"), photo, output, QString::number(room)});
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(said + QString::fromUtf8(child.readAllStandardError().right(400))));
    // Refused by the budget, with what it needs beyond the room and what is free, rather than
    // failing in the decoder; nothing written.
    const QStringList words = said.split(QLatin1Char(' '));
    QVERIFY2(words.size() > 3 && words[0] == QLatin1String("refused"), qPrintable(said));
    const qint64 needed = words[1].toLongLong();
    const qint64 free = words[2].toLongLong();
    QVERIFY2(needed > room && free <= room && free < needed, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("MB of memory at its peak")), qPrintable(said));
    QVERIFY(!QFile::exists(photo + QStringLiteral("-out.") + output));
}

int main(int argc, char **argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--export-under-limit") {
        QCoreApplication app(argc, argv);
        return exportUnderLimit(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                QByteArray(argv[4]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    TestDecoderMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_decodermemory.moc"
