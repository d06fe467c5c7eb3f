// PNGs of every layout decoded through libpng: the form, values and colour space of Qt's
// reader, row by row for the banded export, and what libpng warns of named for the user.
#include "effects/CoreFilterObject.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoRowDecoder.h"
#include "imagefiles/PngRowDecoder.h"
#include "support/BlurredExports.h"
#include "support/GeneratedPngs.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <zlib.h>

using GeneratedPngs::Layout;
using Kind = JpegRowDecoder::Warnings::Kind;

// addColumn<Layout> and QFETCH keep a row's value by metatype, so the type has to be declared to
// Qt, and at global scope rather than inside the namespace below.
Q_DECLARE_METATYPE(Layout)

namespace {

// The reference the tests compare against. Naming the format asks for Qt's PNG handler; a failed
// read comes back as a null image, which the caller has to check.
QImage qtRead(const QByteArray &png)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// As the export composes a photo: grey made colour, then RGB32 or ARGB32 premultiplied.
QImage composed(const QImage &image, bool grey)
{
    // The grey conversion comes first, and the alpha question is put to its result: what is asked
    // about is the image about to be converted, not the one passed in.
    const QImage colour = grey ? FileUtils::sharedUtils().convertGraycolorModelToRgb(image) : image;
    return colour.convertToFormat(colour.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

// Rows in uneven groups, as the export's decoder thread asks for them.
template <typename Decoder> bool readInGroups(Decoder &decoder, QImage &into)
{
    // The group size follows from the row reached: 11 rows go as 1, 2, 4, 3 and 1. The minimum
    // keeps the last group inside the picture.
    for (int y = 0; y < into.height();) {
        const int count = std::min(1 + y % 5, into.height() - y);
        std::vector<uchar *> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(into.scanLine(y + i));
        // A refused group ends the reading at once; rows delivered before it stay in the image, so
        // its content means something only after true.
        if (!decoder.readRows(rows.data(), count))
            return false;
        y += count;
    }
    return true;
}

// Packs raw bytes as a zlib stream. compressBound gives the largest size the result can have,
// compress replaces it with the length really written, and the buffer is cut to that.
QByteArray zlibOf(const QByteArray &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size,
             reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()));
    out.truncate(qsizetype(size));
    return out;
}

QByteArray idatOf(const QByteArray &png)
{
    // The offset is that of the chunk's length field: four bytes of length, four of type, then the
    // body, hence the 8. Just this one chunk is returned, so image data split over several would
    // come back incomplete.
    const qsizetype at = GeneratedPngs::chunkAt(png, "IDAT");
    return png.mid(at + 8, qFromBigEndian<quint32>(png.constData() + at));
}

} // namespace

// The two data-driven tests pair a _data slot, which builds the PNGs or their layouts, with a slot
// run once for each row. The interlaced window two of the tests change is a static setting, so
// each puts it back before it ends.
class TestPngRows : public QObject
{
    Q_OBJECT

private slots:
    void decodesAsQtsReader_data();
    void decodesAsQtsReader();
    void damageIsNamed_data();
    void damageIsNamed();
    void dataEndingBeforeTheFirstRowIsRefused();
    void admissionCountsTheInterlacedWindow();
};

// Fills the table with one layout a row. The PNG itself is written later, in the test, from the
// layout.
void TestPngRows::decodesAsQtsReader_data()
{
    using namespace GeneratedPngs;
    QTest::addColumn<Layout>("layout");
    // Adds a row and hands its layout back, so that a variant can be made from it. The row keeps
    // its own copy.
    const auto row = [](const char *name, Colour colour, int depth, bool transparency = false) {
        Layout layout;
        layout.colour = colour;
        layout.depth = depth;
        layout.transparency = transparency;
        QTest::newRow(name) << layout;
        return layout;
    };
    // PNG allows grey samples of 1, 2, 4, 8 and 16 bits and palette indices of 1 to 8; the forms
    // with alpha and RGB exist with 8 or 16 only.
    for (const int depth : {1, 2, 4, 8, 16})
        row(qPrintable(QStringLiteral("grey %1").arg(depth)), Grey, depth);
    for (const int depth : {1, 4, 8, 16})
        row(qPrintable(QStringLiteral("grey %1, a transparent grey").arg(depth)), Grey, depth,
            true);
    row("grey and alpha 8", GreyAlpha, 8);
    row("grey and alpha 16", GreyAlpha, 16);
    row("RGB 16", Rgb, 16);
    row("RGB 8, a transparent colour", Rgb, 8, true);
    row("RGB 16, a transparent colour", Rgb, 16, true);
    row("RGBA 8", Rgba, 8);
    row("RGBA 16", Rgba, 16);
    for (const int depth : {1, 2, 4, 8})
        row(qPrintable(QStringLiteral("palette %1").arg(depth)), Palette, depth);
    row("palette 8, half of it translucent", Palette, 8, true);
    row("palette 1, translucent", Palette, 1, true);
    Layout few = row("palette 8 of 5 colours", Palette, 8);
    few.paletteSize = 5;
    // Works on a copy, as the layout it starts from is used again for the sRGB row. Four bits
    // could index 16 colours, and the palette holds 3.
    QTest::newRow("palette 4 of 3 colours, translucent") << [&] {
        Layout l = few;
        l.depth = 4;
        l.paletteSize = 3;
        l.transparency = true;
        return l;
    }();
    Layout profiled = row("RGB 8", Rgb, 8);
    profiled.iccProfile = true;
    QTest::newRow("RGB 8, a profile") << profiled;
    // The profile stays set while colour and depth change, so the same ICC case is met with 8-bit
    // samples without alpha and 16-bit ones with it.
    profiled.colour = Rgba;
    profiled.depth = 16;
    QTest::newRow("RGBA 16, a profile") << profiled;
    Layout srgb = few;
    srgb.srgb = true;
    QTest::newRow("palette, an sRGB chunk") << srgb;
    Layout gamma = row("grey 8", Grey, 8);
    gamma.gamma = 1.0;
    QTest::newRow("grey 8, gamma 1") << gamma;
    // The grey variant is already in the table, so the same layout can be turned into RGB with
    // another gamma. Both are told apart by the colour space comparison in the test.
    gamma.colour = Rgb;
    gamma.gamma = 0.6;
    QTest::newRow("RGB 8, gamma 0.6") << gamma;
    for (const Colour colour : {Grey, Rgb, Palette, GreyAlpha, Rgba}) {
        Layout interlaced;
        interlaced.colour = colour;
        interlaced.interlaced = true;
        // Adam7 interlacing works on blocks of 8 x 8 pixels; neither 13 nor 11 is a multiple of 8,
        // so the blocks at the right and bottom edges are incomplete.
        interlaced.size = QSize(13, 11);
        QTest::newRow(qPrintable(QStringLiteral("interlaced, colour type %1").arg(int(colour))))
            << interlaced;
    }
    Layout wide;
    wide.interlaced = true;
    wide.depth = 16;
    wide.colour = Rgba;
    // Passes 2, 4 and 6 of Adam7 begin at columns 4, 2 and 1, so a picture one pixel wide has
    // nothing in them. Its nine rows come from pass 1 (rows 0 and 8), 3 (row 4), 5 (rows 2 and 6)
    // and 7 (the odd rows).
    wide.size = QSize(1, 9);
    QTest::newRow("interlaced RGBA 16, one column") << wide;
}

// Reads one PNG along each road and holds every result against Qt's: the decoder whole, the
// decoder in groups of rows, ImageSource, and PhotoRowDecoder with and without composing. The
// picture must be sound, as any warning fails the test.
void TestPngRows::decodesAsQtsReader()
{
    QFETCH(Layout, layout);
    const QByteArray png = GeneratedPngs::write(layout);
    QVERIFY(!png.isEmpty());
    QImage qt = qtRead(png);
    QVERIFY(!qt.isNull());
    if (layout.colour == GeneratedPngs::Rgb && layout.depth == 16 && layout.transparency) {
        // Qt's reader leaves the transparent colour unexpanded here, its samples out of place
        // and a quarter of each row unset: the reference is the picture without it, the
        // colour's pixels transparent.
        Layout opaque = layout;
        opaque.transparency = false;
        // RGBA64 gives each pixel an alpha of its own at full depth, which the loop below needs to
        // clear single pixels.
        qt = qtRead(GeneratedPngs::write(opaque)).convertToFormat(QImage::Format_RGBA64);
        // Relies on the generated picture having its transparent colour in the top left pixel. It
        // is a copy taken while still opaque, so clearing that pixel first does not disturb the
        // later comparisons.
        const QRgba64 clear = qt.pixelColor(0, 0).rgba64();
        for (int y = 0; y < qt.height(); ++y) {
            auto *pixel = reinterpret_cast<QRgba64 *>(qt.scanLine(y));
            for (int x = 0; x < qt.width(); ++x)
                if (pixel[x] == clear)
                    pixel[x].setAlpha(0);
        }
    }

    PngRowDecoder decoder;
    QVERIFY2(decoder.start(png), qPrintable(decoder.errorString()));
    QCOMPARE(decoder.size(), layout.size);
    QCOMPARE(decoder.interlaced(), layout.interlaced);
    QCOMPARE(decoder.format(), qt.format());
    QImage ours = decoder.readWhole();
    // Compared apart from the pixels, so a failure says whether the colour space or the palette
    // differs; the plain comparison of images after them would only say that something does.
    QCOMPARE(ours.colorSpace(), qt.colorSpace());
    QCOMPARE(ours.colorTable(), qt.colorTable());
    QVERIFY(ours == qt);
    QVERIFY2(!decoder.warnings(), qPrintable(decoder.damageWarning(QStringLiteral("in.png"))));
    {
        // An interlaced picture through windows of three rows: the file decoded anew for each.
        PngRowDecoder::setInterlacedWindowForTesting(size_t(qt.bytesPerLine()) * 3);
        // A failing QVERIFY returns from the function, so the reset has to hang on the scope.
        // Without it the tiny window would stay in force for the readings below and for later
        // rows.
        const auto usual = qScopeGuard([] { PngRowDecoder::setInterlacedWindowForTesting(0); });
        PngRowDecoder rows;
        QVERIFY(rows.start(png));
        QImage byRows(layout.size, rows.format());
        // The decoder fills scan lines and nothing more. Palette and colour space are set by hand,
        // or the comparison of images would fail with every sample right.
        byRows.setColorTable(qt.colorTable());
        byRows.setColorSpace(qt.colorSpace());
        QVERIFY(readInGroups(rows, byRows));
        QVERIFY(byRows == qt);
        QVERIFY(!rows.warnings());
        // One row past the end has to be refused. The pointer leads to a real row, so the buffer
        // cannot be the reason.
        uchar *beyond = byRows.scanLine(0);
        QVERIFY(!rows.readRows(&beyond, 1));
    }

    // The whole-picture road reads the same; the export's rows are it composed.
    const auto source = ImageSource::fromBytes(png, QStringLiteral("in.png"));
    QVERIFY(source);
    const ImageSource::Decoded whole = source->decodeStored();
    QVERIFY(whole.image == qt);
    QVERIFY(whole.warnings.isEmpty());
    QVERIFY(PhotoRowDecoder::takes(*source));
    const bool grey = source->properties().value(QStringLiteral("ColorModel")).toString() ==
                      QStringLiteral("Gray");
    // Grey is decided by the colour model the source reports, not by the decoded format, and the
    // expected rows take the same conversion as the export's.
    const QImage expected = composed(qt, grey);
    PhotoRowDecoder photo;
    QVERIFY2(photo.start(*source), qPrintable(photo.errorString()));
    QCOMPARE(photo.hasAlpha(), qt.hasAlphaChannel());
    QImage rows(layout.size, expected.format());
    rows.setColorSpace(expected.colorSpace());
    QVERIFY(readInGroups(photo, rows));
    QVERIFY(rows == expected);
    QCOMPARE(photo.colorSpace(), qt.colorSpace());
    // Having an alpha channel and being translucent are separate answers: an RGBA picture with
    // every alpha at 255 has the first and not the second. The question comes after the last row,
    // when every pixel has been seen.
    bool opaque = true;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            opaque = opaque && qAlpha(expected.pixel(x, y)) == 255;
    QCOMPARE(photo.translucent(), !opaque);
    // Where nothing is composed, rows of the whole reading's own form, where it has 4 bytes a
    // pixel.
    const QImage asDecoded = grey ? FileUtils::sharedUtils().convertGraycolorModelToRgb(qt) : qt;
    // An 8-bit grey picture passes, as the conversion makes it RGB32; a 16-bit one becomes RGBX64,
    // eight bytes a pixel, and does not. An indexed picture has one byte a pixel.
    const bool fourBytes = asDecoded.format() == QImage::Format_RGB32 ||
                           asDecoded.format() == QImage::Format_ARGB32 ||
                           asDecoded.format() == QImage::Format_ARGB32_Premultiplied;
    QCOMPARE(PhotoRowDecoder::takes(*source, false), fourBytes);
    // For the other formats the refusal just checked is the whole result, and there are no
    // uncomposed rows to read.
    if (!fourBytes)
        return;
    PhotoRowDecoder plain;
    QVERIFY(plain.start(*source, false));
    QCOMPARE(plain.rowFormat(), asDecoded.format());
    QImage plainRows(layout.size, asDecoded.format());
    plainRows.setColorSpace(asDecoded.colorSpace());
    QVERIFY(readInGroups(plain, plainRows));
    QVERIFY(plainRows == asDecoded);
}

// Each case takes a sound picture of 64 x 48 and spoils one thing. The columns are the kind of
// damage, the meaning told to the user and the decoder's own words.
void TestPngRows::damageIsNamed_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("said");
    Layout layout;
    layout.size = QSize(64, 48);
    const QByteArray sound = GeneratedPngs::write(layout);
    const qsizetype data = GeneratedPngs::chunkAt(sound, "IDAT");
    const QByteArray stream = idatOf(sound);

    QByteArray badCrc = sound;
    // The checksum follows the 8 bytes of length and type and the body. Changing one of its bytes
    // makes it wrong for certain, with the image data untouched.
    const qsizetype crcAt = data + 8 + stream.size();
    badCrc[crcAt] = char(badCrc[crcAt] ^ 0x5A);
    QTest::newRow("image data's checksum")
        << badCrc << int(Kind::DamagedData)
        << "part of its data is damaged (a checksum does not match)"
        << "IDAT: CRC error";
    QTest::newRow("image data stopping half-way")
        << GeneratedPngs::withChunkBody(sound, data, stream.left(stream.size() / 2))
        << int(Kind::DataStopsEarly) << "its image data stops early"
        << "Not enough image data";
    Layout interlaced = layout;
    interlaced.interlaced = true;
    const QByteArray passes = GeneratedPngs::write(interlaced);
    // The last pass holds 24 of the 48 rows at full width, half of all pixels, so a cut at three
    // quarters falls into it as long as the compressed bytes are spread about evenly over the
    // passes.
    QTest::newRow("interlaced, image data stopping in the last pass")
        << GeneratedPngs::withChunkBody(passes, GeneratedPngs::chunkAt(passes, "IDAT"),
                                        idatOf(passes).left(idatOf(passes).size() * 3 / 4))
        << int(Kind::DataStopsEarly) << "its image data stops early"
        << "Not enough image data";
    // The rows of raw data, one with a filter PNG does not have.
    QByteArray raw(48 * (64 * 3 + 1), '\x20');
    // A row is 193 bytes, one for the filter and 64 x 3 samples. The fill value is no filter type,
    // so each row's first byte is set to 0, no filter.
    for (int y = 0; y < 48; ++y)
        raw[y * (64 * 3 + 1)] = '\0';
    // PNG's filter types run from 0 to 4. Row 30 begins at byte 30 x 193 = 5790, and compressing
    // the rows afresh keeps the deflate stream itself valid.
    raw[30 * (64 * 3 + 1)] = '\x07';
    QTest::newRow("a row of an unknown filter")
        << GeneratedPngs::withChunkBody(sound, data, zlibOf(raw)) << int(Kind::DamagedData)
        << "part of its image data is damaged, and the decoder made up the rows"
        << "bad adaptive filter value";
    QByteArray flipped = stream;
    // The expected words are zlib's for a stream that inflates to its end and then fails its
    // closing checksum. Other bytes, or another picture, could break the codes earlier and bring a
    // different message.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0xFF);
    flipped[flipped.size() / 2 + 1] = char(flipped[flipped.size() / 2 + 1] ^ 0xFF);
    QTest::newRow("damaged deflate stream")
        << GeneratedPngs::withChunkBody(sound, data, flipped) << int(Kind::DamagedData)
        << "part of its image data is damaged, and the decoder made up the rows"
        << "IDAT: incorrect data check";
    // A gamma chunk two bytes short, before the image data.
    QByteArray gamma(8, '\0');
    // A gAMA body is four bytes by the standard; this one states two and has two. The checksum is
    // taken over the type and those two bytes, 6 in all, so the length is the only thing wrong.
    qToBigEndian<quint32>(2, gamma.data());
    gamma.replace(4, 4, "gAMA");
    gamma += QByteArray(2, '\x01');
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(gamma.constData() + 4), 6)), crc.data());
    QTest::newRow("a gamma chunk of the wrong length")
        << QByteArray(sound).insert(data, gamma + crc) << int(Kind::OddHeader)
        << "a chunk of it is damaged or unusual"
        << "gAMA: invalid";
}

// Damage must leave a picture of full size with exactly one warning, and the export must repeat
// that warning word for word while still writing its file.
void TestPngRows::damageIsNamed()
{
    QFETCH(QByteArray, png);
    QFETCH(int, kind);
    QFETCH(QString, meaning);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("damaged.png"));
    {
        // The inner scope closes the file, so all bytes are on disk before it is opened for
        // reading.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(png) == png.size());
    }
    const auto source = ImageSource::open(file);
    QVERIFY(source);
    QVERIFY(source->decodesCompletely());
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    QCOMPARE(decoded.image.size(), QSize(64, 48));
    QVERIFY(decoded.damage);
    QCOMPARE(int(decoded.damage->kind), kind);
    QCOMPARE(decoded.warnings.size(), 1);
    const QString warning = decoded.warnings[0];
    QVERIFY2(warning.startsWith(QStringLiteral("“damaged.png” is damaged: ") + meaning) &&
                 warning.contains(QStringLiteral("(the PNG decoder: ") + said),
             qPrintable(warning));

    // The export names it as damage too, on the road made in bands and on the whole picture's.
    for (const QSize mask : {QSize(), QSize(64, 48)}) {
        // An empty QSize has width -1, so the two runs write out--1.jpg and out-64.jpg and neither
        // can pass on the other's file.
        const ExportPipeline::Outcome outcome = BlurredExports::run(
            file, dir.filePath(QStringLiteral("out-%1.jpg").arg(mask.width())), mask);
        QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
        QVERIFY2(outcome.damage.contains(warning), qPrintable(outcome.damage.join('\n')));
    }
}

// The lower limit of what counts as damage: half a stream still gives a picture with a warning,
// but 8 bytes, two of them the zlib header, do not hold even one row of 193.
void TestPngRows::dataEndingBeforeTheFirstRowIsRefused()
{
    Layout layout;
    layout.size = QSize(64, 48);
    const QByteArray sound = GeneratedPngs::write(layout);
    const qsizetype data = GeneratedPngs::chunkAt(sound, "IDAT");
    const QByteArray png = GeneratedPngs::withChunkBody(sound, data, idatOf(sound).left(8));
    // Nothing but made-up rows is no picture, on either road.
    const auto source = ImageSource::fromBytes(png, QStringLiteral("empty.png"));
    QVERIFY(source);
    const ImageSource::Decoded decoded = source->decodeStored();
    QVERIFY(decoded.image.isNull());
    QCOMPARE(decoded.problem.kind, ImageProblem::Kind::Damaged);
    QVERIFY2(decoded.problem.message.startsWith(
                 QStringLiteral("“empty.png” could not be decoded (the PNG decoder: ")),
             qPrintable(decoded.problem.message));
    PhotoRowDecoder rows;
    // Starting succeeds because the header is intact; the failure appears once rows are asked for,
    // and its text is there only then.
    QVERIFY(rows.start(*source));
    QImage into(64, 48, QImage::Format_RGB32);
    QVERIFY(!readInGroups(rows, into));
    QVERIFY(rows.errorString().contains(QLatin1String("the PNG decoder: ")));
}

void TestPngRows::admissionCountsTheInterlacedWindow()
{
    // The same picture with and without interlacing, in windows of 100 rows: the export's
    // estimate holds the window beside the rows the plain one needs.
    PngRowDecoder::setInterlacedWindowForTesting(size_t(600) * 4 * 100);
    const auto usual = qScopeGuard([] { PngRowDecoder::setInterlacedWindowForTesting(0); });
    Layout layout;
    layout.size = QSize(600, 400);
    // Everything but the layout is the same in both calls, so the difference between two estimates
    // comes from interlacing alone.
    const auto needed = [](const Layout &of) {
        const auto source = ImageSource::fromBytes(GeneratedPngs::write(of), QStringLiteral("p"));
        return ExportPipeline::admitWithoutRendering(*source, true, ImageFileFormat::JPEG, {},
                                                     std::make_shared<CoreFilterObject>())
            .problem.neededBytes;
    };
    const qint64 plain = needed(layout);
    layout.interlaced = true;
    const qint64 interlaced = needed(layout);
    // The window is 600 x 4 x 100 = 240000 bytes, and up to 200000 more may come with it. The
    // whole picture would be 960000, so an estimate that counted all of it instead of the window
    // fails too.
    QVERIFY2(interlaced - plain >= 600 * 4 * 100 && interlaced - plain < 600 * 4 * 100 + 200000,
             qPrintable(QStringLiteral("%1 against %2").arg(interlaced).arg(plain)));
}

// The tests run under a plain core application; QImage needs no window system.
QTEST_GUILESS_MAIN(TestPngRows)
#include "tst_pngrows.moc"
