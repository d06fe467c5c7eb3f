// What the bounds on carried metadata leave out of what cameras write: for JPEGs carrying the
// entries that cameras of six makes write (their standard EXIF, GPS and maker-note entries at
// the types and sizes those cameras use, padded texts included), each is exported as the editor
// exports it, and the entries of the result are compared with the source's, field by field.
// Prints, per make, the entries the allowlist carries, those the bounds leave out (count and
// share, bytes), and the time of one export's metadata against one ExifTool copy of the same
// metadata (the peer), with the ratio.
//
//   bench_metadatabounds [--runs 5]
#include "BenchRuns.h"
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/MetadataTransferBounds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// One entry as a camera writes it: numbers (`count` of them), bytes, or a text padded to `count`.
struct Entry
{
    // Passed to Exiv2::ExifKey in main(), which throws for a key the linked Exiv2 does not know;
    // that entry is then reported and skipped.
    const char *key;
    // Picks the branch taken in valueFor(): asciiString uses `text`, undefined, unsignedByte and
    // comment become raw bytes, and the remaining types become numbers.
    Exiv2::TypeId type;
    // For texts this is the full field size including the terminator, and 0 means the text is used
    // at its own length. For numbers it counts values, not bytes, so three rationals are 3. For
    // byte types it is the byte count.
    int count;
    // Read for asciiString entries alone. It must not be null, because valueFor() builds a
    // std::string from it.
    const char *text = "";
};

// A row of the printed table and the fixture behind it: main() writes these entries into one JPEG,
// exports that file and compares the two.
struct Make
{
    // Heads the table row and also names the files in the temporary directory, as in Canon.jpg,
    // Canon-out.jpg and Canon-peer.jpg. It therefore has to be usable as a file name and differ
    // between makes.
    const char *name;
    // Kept in the order they are added to the source's metadata, standard entries before the
    // make's own.
    std::vector<Entry> entries;
};

using T = Exiv2::TypeId;

// The entries every camera writes, with the make's own texts.
std::vector<Entry> standard(const char *make, const char *model, const char *software,
                            int userCommentBytes, int artistBytes)
{
    return {
        {"Exif.Image.Make", T::asciiString, 0, make},
        {"Exif.Image.Model", T::asciiString, 0, model},
        {"Exif.Image.Orientation", T::unsignedShort, 1},
        {"Exif.Image.XResolution", T::unsignedRational, 1},
        {"Exif.Image.YResolution", T::unsignedRational, 1},
        {"Exif.Image.ResolutionUnit", T::unsignedShort, 1},
        {"Exif.Image.Software", T::asciiString, 0, software},
        {"Exif.Image.DateTime", T::asciiString, 0, "2024:06:01 10:11:12"},
        {"Exif.Image.Artist", T::asciiString, artistBytes, ""},
        {"Exif.Image.Copyright", T::asciiString, artistBytes, ""},
        {"Exif.Photo.ExposureTime", T::unsignedRational, 1},
        {"Exif.Photo.FNumber", T::unsignedRational, 1},
        {"Exif.Photo.ExposureProgram", T::unsignedShort, 1},
        {"Exif.Photo.ISOSpeedRatings", T::unsignedShort, 1},
        {"Exif.Photo.SensitivityType", T::unsignedShort, 1},
        {"Exif.Photo.ExifVersion", T::undefined, 4},
        {"Exif.Photo.DateTimeOriginal", T::asciiString, 0, "2024:06:01 10:11:12"},
        {"Exif.Photo.DateTimeDigitized", T::asciiString, 0, "2024:06:01 10:11:12"},
        {"Exif.Photo.OffsetTime", T::asciiString, 0, "+02:00"},
        {"Exif.Photo.ComponentsConfiguration", T::undefined, 4},
        {"Exif.Photo.ShutterSpeedValue", T::signedRational, 1},
        {"Exif.Photo.ApertureValue", T::unsignedRational, 1},
        {"Exif.Photo.ExposureBiasValue", T::signedRational, 1},
        {"Exif.Photo.MaxApertureValue", T::unsignedRational, 1},
        {"Exif.Photo.MeteringMode", T::unsignedShort, 1},
        {"Exif.Photo.LightSource", T::unsignedShort, 1},
        {"Exif.Photo.Flash", T::unsignedShort, 1},
        {"Exif.Photo.FocalLength", T::unsignedRational, 1},
        {"Exif.Photo.UserComment", T::comment, userCommentBytes},
        {"Exif.Photo.SubSecTimeOriginal", T::asciiString, 0, "00"},
        {"Exif.Photo.FlashpixVersion", T::undefined, 4},
        {"Exif.Photo.ColorSpace", T::unsignedShort, 1},
        {"Exif.Photo.PixelXDimension", T::unsignedLong, 1},
        {"Exif.Photo.PixelYDimension", T::unsignedLong, 1},
        {"Exif.Photo.FocalPlaneXResolution", T::unsignedRational, 1},
        {"Exif.Photo.FocalPlaneYResolution", T::unsignedRational, 1},
        {"Exif.Photo.FocalPlaneResolutionUnit", T::unsignedShort, 1},
        {"Exif.Photo.FileSource", T::undefined, 1},
        {"Exif.Photo.SceneType", T::undefined, 1},
        {"Exif.Photo.CustomRendered", T::unsignedShort, 1},
        {"Exif.Photo.ExposureMode", T::unsignedShort, 1},
        {"Exif.Photo.WhiteBalance", T::unsignedShort, 1},
        {"Exif.Photo.SceneCaptureType", T::unsignedShort, 1},
        {"Exif.Photo.BodySerialNumber", T::asciiString, 0, "012345678901"},
        {"Exif.Photo.LensSpecification", T::unsignedRational, 4},
        {"Exif.Photo.LensModel", T::asciiString, 0, "24-105mm F4"},
        {"Exif.GPSInfo.GPSVersionID", T::unsignedByte, 4},
        {"Exif.GPSInfo.GPSLatitudeRef", T::asciiString, 0, "N"},
        {"Exif.GPSInfo.GPSLatitude", T::unsignedRational, 3},
        {"Exif.GPSInfo.GPSLongitudeRef", T::asciiString, 0, "W"},
        {"Exif.GPSInfo.GPSLongitude", T::unsignedRational, 3},
        {"Exif.GPSInfo.GPSAltitude", T::unsignedRational, 1},
        {"Exif.GPSInfo.GPSTimeStamp", T::unsignedRational, 3},
        {"Exif.GPSInfo.GPSDateStamp", T::asciiString, 0, "2024:06:01"},
    };
}

// Builds the fixtures for all six makes. Adding a make takes one more push_back here; main() loops
// over whatever is returned, and the totals and per-field counts follow.
std::vector<Make> makes()
{
    // Keys are written in Exiv2's spelling, group and tag name, so an entry has to match a name
    // the library defines or be given as a hex tag number.
    std::vector<Make> all;
    // Takes both lists by value and returns the first with the second appended. Nothing is merged,
    // so a key present in both would be added to the metadata twice.
    const auto with = [](std::vector<Entry> base, std::vector<Entry> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    all.push_back(
        {"Canon",
         with(standard("Canon", "Canon EOS 5D Mark III", "", 264, 64),
              {
                  {"Exif.Canon.CameraSettings", T::unsignedShort, 49},
                  {"Exif.Canon.FocalLength", T::unsignedShort, 4},
                  {"Exif.Canon.ShotInfo", T::unsignedShort, 34},
                  {"Exif.Canon.ImageType", T::asciiString, 32, "Canon EOS 5D Mark III"},
                  {"Exif.Canon.FirmwareVersion", T::asciiString, 32, "Firmware Version 1.3.5"},
                  {"Exif.Canon.OwnerName", T::asciiString, 32, ""},
                  {"Exif.Canon.SerialNumber", T::unsignedLong, 1},
                  {"Exif.Canon.ModelID", T::unsignedLong, 1},
                  {"Exif.Canon.CameraInfo", T::undefined, 1536},
                  {"Exif.Canon.CustomFunctions", T::unsignedLong, 120},
                  {"Exif.Canon.AFInfo", T::unsignedShort, 48},
                  {"Exif.Canon.ColorData", T::unsignedShort, 1312},
                  {"Exif.Canon.SensorInfo", T::unsignedShort, 17},
                  {"Exif.Canon.LensModel", T::asciiString, 70, "EF24-105mm f/4L IS USM"},
                  {"Exif.Canon.DustRemovalData", T::undefined, 1024},
                  {"Exif.Canon.ProcessingInfo", T::unsignedShort, 14},
                  {"Exif.Canon.TimeInfo", T::signedLong, 4},
                  {"Exif.Canon.LensInfo", T::undefined, 16},
              })});
    all.push_back({"Nikon", with(standard("NIKON CORPORATION", "NIKON D750", "Ver.1.10 ", 44, 36),
                                 {
                                     {"Exif.Nikon3.Version", T::undefined, 4},
                                     {"Exif.Nikon3.ISOSpeed", T::unsignedShort, 2},
                                     {"Exif.Nikon3.Quality", T::asciiString, 8, "FINE"},
                                     {"Exif.Nikon3.WhiteBalance", T::asciiString, 13, "AUTO1"},
                                     {"Exif.Nikon3.Focus", T::asciiString, 7, "AF-S"},
                                     {"Exif.Nikon3.SerialNumber", T::asciiString, 0, "6012345"},
                                     {"Exif.Nikon3.ActiveDLighting", T::unsignedShort, 1},
                                     {"Exif.Nikon3.ShotInfo", T::undefined, 8078},
                                     {"Exif.Nikon3.ColorBalance", T::undefined, 1324},
                                     {"Exif.Nikon3.LensData", T::undefined, 33},
                                     {"Exif.Nikon3.PictureControl", T::undefined, 58},
                                     {"Exif.Nikon3.WorldTime", T::undefined, 4},
                                     {"Exif.Nikon3.ISOInfo", T::undefined, 14},
                                     {"Exif.Nikon3.AFInfo2", T::undefined, 30},
                                     {"Exif.Nikon3.FileInfo", T::undefined, 8},
                                     {"Exif.Nikon3.ShutterCount", T::unsignedLong, 1},
                                     {"Exif.Nikon3.Lens", T::unsignedRational, 4},
                                     {"Exif.Nikon3.LensType", T::unsignedByte, 1},
                                     {"Exif.Nikon3.ImageBoundary", T::unsignedShort, 4},
                                     {"Exif.Nikon3.MultiExposure", T::undefined, 16},
                                     {"Exif.Nikon3.ColorSpace", T::unsignedShort, 1},
                                     {"Exif.Nikon3.VignetteControl", T::unsignedShort, 1},
                                     {"Exif.Nikon3.RetouchHistory", T::unsignedShort, 10},
                                     {"Exif.Nikon3.ImageDataSize", T::unsignedLong, 1},
                                 })});
    // The last two entries are named by tag number. If Exiv2 reports such a tag by its hex number
    // on reading, entriesOf() skips it, and it then counts neither as source nor as carried.
    all.push_back(
        {"Sony", with(standard("SONY", "ILCE-7M3", "ILCE-7M3 v3.01", 72, 0),
                      {
                          {"Exif.Sony1.Quality", T::unsignedLong, 1},
                          {"Exif.Sony1.Teleconverter", T::unsignedLong, 1},
                          {"Exif.Sony1.WhiteBalance", T::unsignedLong, 1},
                          {"Exif.Sony1.CameraSettings", T::unsignedShort, 154},
                          {"Exif.Sony1.SceneMode", T::unsignedLong, 1},
                          {"Exif.Sony1.LensID", T::unsignedLong, 1},
                          {"Exif.Sony1.FullImageSize", T::unsignedLong, 2},
                          {"Exif.Sony1.ColorReproduction", T::asciiString, 16, "Standard"},
                          {"Exif.Sony1.ColorTemperature", T::unsignedLong, 1},
                          {"Exif.Sony1.DynamicRangeOptimizer", T::unsignedLong, 1},
                          {"Exif.Sony1.ImageStabilization", T::unsignedLong, 1},
                          {"Exif.Sony1.ColorMode", T::unsignedLong, 1},
                          {"Exif.Sony1.LongExposureNoiseReduction", T::unsignedLong, 1},
                          {"Exif.Sony1.0x9050", T::undefined, 944},
                          {"Exif.Sony1.0x2010", T::undefined, 6144},
                      })});
    all.push_back(
        {"Panasonic",
         with(standard("Panasonic", "DC-GH5", "Ver.2.5  ", 0, 0),
              {
                  {"Exif.Panasonic.Quality", T::unsignedShort, 1},
                  {"Exif.Panasonic.FirmwareVersion", T::undefined, 4},
                  {"Exif.Panasonic.WhiteBalance", T::unsignedShort, 1},
                  {"Exif.Panasonic.FocusMode", T::unsignedShort, 1},
                  {"Exif.Panasonic.ImageStabilization", T::unsignedShort, 1},
                  {"Exif.Panasonic.InternalSerialNumber", T::undefined, 16},
                  {"Exif.Panasonic.LensType", T::asciiString, 32, "LUMIX G VARIO 12-35/F2.8"},
                  {"Exif.Panasonic.LensSerialNumber", T::asciiString, 16, "XA1234"},
                  {"Exif.Panasonic.AccessoryType", T::asciiString, 16, "NO-ACCESSORY"},
                  {"Exif.Panasonic.FaceDetInfo", T::undefined, 98},
                  {"Exif.Panasonic.FaceRecInfo", T::undefined, 52},
                  {"Exif.Panasonic.WorldTimeLocation", T::unsignedShort, 1},
                  {"Exif.Panasonic.City", T::undefined, 46},
                  {"Exif.Panasonic.Country", T::undefined, 72},
                  {"Exif.Panasonic.State", T::undefined, 72},
                  {"Exif.Panasonic.Landmark", T::undefined, 46},
                  {"Exif.Panasonic.TimeSincePowerOn", T::unsignedLong, 1},
                  {"Exif.Panasonic.Title", T::undefined, 64},
              })});
    // The serial number is 40 characters in a 48-byte field, so valueFor() extends it with seven
    // spaces to 47 and leaves a byte for the terminator.
    all.push_back(
        {"Fujifilm", with(standard("FUJIFILM", "X-T3", "Digital Camera X-T3 Ver3.00", 0, 0),
                          {
                              {"Exif.Fujifilm.Version", T::undefined, 4},
                              {"Exif.Fujifilm.SerialNumber", T::asciiString, 48,
                               "FF02B1234567     5A31323420 593530313432"},
                              {"Exif.Fujifilm.Quality", T::asciiString, 8, "NORMAL"},
                              {"Exif.Fujifilm.Sharpness", T::unsignedShort, 1},
                              {"Exif.Fujifilm.WhiteBalance", T::unsignedShort, 1},
                              {"Exif.Fujifilm.Color", T::unsignedShort, 1},
                              {"Exif.Fujifilm.Tone", T::unsignedShort, 1},
                              {"Exif.Fujifilm.FlashMode", T::unsignedShort, 1},
                              {"Exif.Fujifilm.Macro", T::unsignedShort, 1},
                              {"Exif.Fujifilm.FocusMode", T::unsignedShort, 1},
                              {"Exif.Fujifilm.FilmMode", T::unsignedShort, 1},
                              {"Exif.Fujifilm.DynamicRange", T::unsignedShort, 1},
                              {"Exif.Fujifilm.ShadowTone", T::signedLong, 1},
                              {"Exif.Fujifilm.HighlightTone", T::signedLong, 1},
                          })});
    // The description is a standard entry although it stands in the make's own list. The replay in
    // main() sorts by group, not by position here, and so still treats it as standard.
    all.push_back(
        {"Olympus",
         with(standard("OLYMPUS IMAGING CORP.", "E-M1", "Version 4.1", 64, 0),
              {
                  {"Exif.Image.ImageDescription", T::asciiString, 32, "OLYMPUS DIGITAL CAMERA"},
                  {"Exif.Olympus.CameraID", T::undefined, 32},
                  {"Exif.OlympusEq.CameraType", T::asciiString, 6, "S0039"},
                  {"Exif.OlympusEq.SerialNumber", T::asciiString, 32, "BHP123456"},
                  {"Exif.OlympusEq.LensModel", T::asciiString, 32, "OLYMPUS M.12-40mm F2.8"},
                  {"Exif.OlympusEq.LensSerialNumber", T::asciiString, 32, "ABC1234"},
                  {"Exif.OlympusCs.ExposureMode", T::unsignedShort, 1},
                  {"Exif.OlympusIp.AspectFrame", T::unsignedShort, 4},
              })});
    return all;
}

// A value of the entry's type and size: counting numbers, noise-like bytes (what binary camera
// blocks look like), texts padded with NULs to their field's size.
std::unique_ptr<Exiv2::Value> valueFor(const Entry &entry, std::mt19937 &random)
{
    // Exiv2 picks the value class from the type, so the read() calls below parse or copy according
    // to the entry's declared type and not the tag's default one.
    auto value = Exiv2::Value::create(entry.type);
    if (entry.type == T::asciiString) {
        std::string text = entry.text;
        // One byte is held back for the terminating NUL. Fields over 40 bytes are filled with
        // spaces, smaller ones with NULs: an empty 64-byte artist becomes 63 spaces, while "FINE"
        // in 8 bytes becomes four letters and three NULs. Since count exceeds the length here, the
        // resize never shortens a text.
        if (entry.count > int(text.size()))
            text.resize(size_t(entry.count - 1), entry.count > 40 ? ' ' : '\0');
        value->read(text);
        return value;
    }
    // unsignedByte belongs here and not with the numbers below, whose range of 1 to 400 would not
    // fit in a byte.
    if (entry.type == T::undefined || entry.type == T::unsignedByte || entry.type == T::comment) {
        // At least eight bytes are allocated so that the character code copied below fits even
        // when the count is 0; the buffer is cut to the real size afterwards.
        std::vector<Exiv2::byte> bytes(size_t(std::max(entry.count, 8)));
        // A short value still draws eight random numbers, so a 4-byte version entry advances the
        // generator by eight. Comments draw none, because the generator is not called for them.
        for (Exiv2::byte &b : bytes)
            b = Exiv2::byte(entry.type == T::comment ? 0 : random() & 0xFF);
        // An Exif user comment starts with an eight-byte character code. The zeros after it stand
        // for a comment field that the camera reserved but left blank.
        if (entry.type == T::comment)
            std::copy_n("ASCII\0\0\0", 8, bytes.begin());
        // Brings the buffer back to the entry's size: a count of 4 drops the four spare bytes, and
        // a comment of 0 bytes loses its code as well and ends up empty.
        bytes.resize(size_t(entry.count));
        // The byte order has no effect on the content, since the types in this branch consist of
        // single bytes.
        value->read(bytes.data(), Exiv2Compat::Size(bytes.size()), Exiv2::littleEndian);
        return value;
    }
    // Exiv2 parses numeric values from text separated by spaces, with rationals written as
    // fractions. An unsignedRational entry of count 3 becomes something like "37/10 205/10 8/10".
    std::string numbers;
    for (int i = 0; i < entry.count; ++i) {
        // The result lies between 1 and 400, so it fits a 16-bit short and is never zero. As a
        // rational over 10 it spans 0.1 to 40.0.
        const unsigned n = 1 + random() % 400;
        if (i > 0)
            numbers += ' ';
        numbers += std::to_string(n);
        if (entry.type == T::unsignedRational || entry.type == T::signedRational)
            numbers += "/10";
    }
    value->read(numbers);
    return value;
}

// One file's entries as read back from disk. main() builds one for the source and one for the
// export and matches them by key.
struct Counted
{
    std::map<std::string, size_t> bytes; // key: size of the value
};

// Reads a file's Exif entries and their value sizes. Both sides of the comparison pass through the
// same filter, so a skipped entry is missing from both and cannot look like a loss. When a key
// occurs more than once, the last size read replaces the earlier ones.
Counted entriesOf(const QString &path)
{
    Counted counted;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    // Skipped are entries that describe structure rather than a camera's value: the thumbnail, the
    // maker note as one blob, whose fields are listed separately, and the pointers to
    // sub-directories. Tags that Exiv2 can only name by hex number are skipped too.
    for (const Exiv2::Exifdatum &datum : image->exifData())
        if (datum.groupName() != "Thumbnail" && datum.groupName() != "MakerNote" &&
            datum.key() != "Exif.Photo.MakerNote" && datum.key() != "Exif.Image.ExifTag" &&
            datum.key() != "Exif.Image.GPSTag" && datum.tagName().rfind("0x", 0) != 0 &&
            datum.key().find("SubIFD") == std::string::npos &&
            datum.key().find("IFDPointer") == std::string::npos)
            counted.bytes[datum.key()] = datum.size();
    return counted;
}

using BenchRuns::median;

} // namespace

// Takes each make through the same steps: write the fixture, time the exports and the ExifTool
// copies, replay the bounds, then classify each source entry. The exit code is 1 when a picture
// cannot be saved or an export fails. Otherwise it is 0 whatever share was left out, so this
// measures and does not judge.
int main(int argc, char **argv)
{
    // Has to exist before arguments() is called below.
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList arguments = app.arguments();
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    // Index 0 is the program itself and -1 means the option is absent, so both keep the default of
    // 5, as does "--runs" with nothing after it. Text that is not a number converts to 0 and is
    // raised to one run.
    if (runsAt > 0 && runsAt + 1 < arguments.size())
        runs = std::max(1, arguments.at(runsAt + 1).toInt());
    // Holds the source, target and peer files and is deleted with its contents when main()
    // returns, on the early error returns too.
    QTemporaryDir dir;
    // Empty when ExifTool is not on the path. The peer runs are then skipped and the rest of the
    // table is still produced.
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    // The seed is fixed and the raw output is used without a library distribution, so each run
    // gets the same values on any platform. Adding, removing or resizing an entry shifts the
    // values of those after it.
    std::mt19937 random(7);
    // Accumulates over all makes, so a standard field such as Photo.UserComment can be seen up to
    // six times.
    std::map<std::string, std::pair<int, int>> byField; // left out, seen
    int allCarried = 0, allLeftOut = 0;
    std::printf("bound: %lld bytes a free-form value, %lld bytes of them a file\n\n",
                static_cast<long long>(MetadataTransferBounds::kMaxValueBytes),
                static_cast<long long>(MetadataTransferBounds::kMaxFreeFormBytes));
    std::printf("%-10s %7s %7s %9s %7s %11s %11s %9s %9s %6s\n", "make", "source", "carried",
                "left out", "share", "bytes kept", "bytes out", "ours ms", "exiftool", "ratio");
    // Budget, file counts and timings start afresh for each make; the random generator, byField
    // and the two totals carry on from one make to the next.
    for (const Make &make : makes()) {
        const QString source = dir.filePath(QStringLiteral("%1.jpg").arg(make.name));
        QImage photo(640, 480, QImage::Format_RGB32);
        // One flat colour is enough, since the picture only has to carry the metadata.
        photo.fill(QColor(90, 120, 150));
        if (!photo.save(source, "JPEG", 90))
            return 1;
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
        // Loads what the new JPEG already holds, because writeMetadata() below replaces the file's
        // metadata with what this object has in memory.
        image->readMetadata();
        for (const Entry &entry : make.entries) {
            // Caught entry by entry, so a key or value that Exiv2 refuses costs that entry and not
            // the whole make. The notice goes to stderr and leaves the table on stdout intact.
            try {
                // add() stores its own copy of the value, so the temporary from valueFor() may be
                // freed at the end of this statement.
                image->exifData().add(Exiv2::ExifKey(entry.key), valueFor(entry, random).get());
            } catch (const std::exception &error) {
                std::fprintf(stderr, "%s: %s left out of the fixture: %s\n", make.name, entry.key,
                             error.what());
            }
        }
        image->writeMetadata();
        // Read back from the file rather than taken from memory, so the comparison starts from
        // what was really stored in the source.
        const Counted before = entriesOf(source);

        const QString target = dir.filePath(QStringLiteral("%1-out.jpg").arg(make.name));
        ImageExportContext context;
        // The dictionary below stays empty, which leaves this file as the one place in the context
        // that holds the camera's entries.
        context.sourceFilePath = source;
        context.metaInfoDict = QVariantMap();
        context.anythingPainted = false;
        std::vector<double> ours, peer;
        for (int run = 0; run < runs; ++run) {
            // Covers the whole save call, not a metadata step on its own. The value is stored
            // before the result is checked.
            QElapsedTimer timer;
            timer.start();
            const ImageWriteResult written =
                ImageFileWriter::saveDenoisedImageInDirectoryPath(target, photo, context);
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!written.ok)
                return 1;
            if (!exiftool.isEmpty()) {
                const QString copy = dir.filePath(QStringLiteral("%1-peer.jpg").arg(make.name));
                // QFile::copy() does not overwrite an existing file, so from the second run on the
                // old copy has to go first. Each run thus starts from a fresh copy of the source.
                QFile::remove(copy);
                QFile::copy(dir.filePath(QStringLiteral("%1.jpg").arg(make.name)), copy);
                // Restarted after the file copy, so that copy is not charged to the peer. The
                // start of the ExifTool process is included, because execute() launches it and
                // waits for it to end.
                timer.restart();
                QProcess::execute(exiftool, {QStringLiteral("-q"), QStringLiteral("-m"),
                                             QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-tagsFromFile"), source,
                                             QStringLiteral("-all:all"), copy});
                peer.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        // Each run writes to the same target, so this reads the result of the last one.
        const Counted after = entriesOf(target);

        // What the allowlist carries is what the bounds decided on: kept, or left out by them.
        MetadataTransferBounds::Budget budget;
        // Keys that the replayed budget refuses. An entry missing from the export is put down to
        // the bounds only if its key is in here.
        std::set<std::string> bounded;
        // Two passes offer the standard entries to the budget first and the maker-note entries
        // second. The order matters because the limit on free-form bytes is for the whole file:
        // what earlier entries use up is no longer there for later ones.
        for (int makerNote = 0; makerNote < 2; ++makerNote)
            for (const Exiv2::Exifdatum &datum : image->exifData()) {
                const bool inMakerNote = Exiv2::ExifTags::isMakerGroup(datum.groupName());
                // Leaves out the group that belongs to the other pass, and any entry that did not
                // come back from the source file under the same key.
                if (inMakerNote != (makerNote == 1) || !before.bytes.count(datum.key()))
                    continue;
                // admit() is given a copy, so the fixture's own entry stays as it was whatever
                // happens to the argument.
                Exiv2::Exifdatum copy = datum;
                if (!budget.admit(copy))
                    bounded.insert(datum.key());
            }
        int carried = 0, leftOut = 0;
        size_t bytesKept = 0, bytesOut = 0;
        for (const auto &[key, size] : before.bytes) {
            // Presence in the export decides first. A key that did arrive counts as kept even if
            // the replay refused it.
            const bool kept = after.bytes.count(key) > 0;
            const bool outByBound = !kept && bounded.count(key) > 0;
            // Such an entry leaves both counts alone. With 70 source entries, 50 in the export, 5
            // missing and refused by the budget, and 15 missing otherwise, carried is 55, left out
            // is 5 and the share is 9.1%.
            if (!kept && !outByBound)
                continue; // the allowlist's, not the bounds'
            ++carried;
            // Cuts the key after its first dot, so "Exif.Canon.ColorData" is counted as
            // "Canon.ColorData". The group stays in the name and keeps equal tag names of
            // different makes apart.
            auto &field = byField[key.substr(key.find('.') + 1)];
            ++field.second;
            if (outByBound) {
                ++leftOut;
                ++field.first;
                bytesOut += size;
            } else {
                // Uses the size found in the export, while the bytes left out use the source's
                // size. The two columns need not add up to the source's total if a value changed
                // length on the way.
                bytesKept += after.bytes.at(key);
            }
        }
        allCarried += carried;
        allLeftOut += leftOut;
        const double oursMs = median(ours), peerMs = median(peer);
        // The first count is the source's entries after filtering, including those the allowlist
        // drops, so it can exceed carried. The ratio is our time over the peer's, below 1 when the
        // export is faster, and prints as 0.00 when there is no positive peer time.
        std::printf("%-10s %7zu %7d %9d %6.1f%% %11zu %11zu %9.2f %9.2f %6.2f\n", make.name,
                    before.bytes.size(), carried, leftOut, 100.0 * leftOut / std::max(1, carried),
                    bytesKept, bytesOut, oursMs, peerMs, peerMs > 0 ? oursMs / peerMs : 0.0);
    }
    // The share comes from the summed counts, so a make with more carried entries weighs more than
    // it would in an average of the rows. The max() avoids dividing by zero when nothing was
    // carried.
    std::printf("\nall makes: %d of %d carried fields left out by the bounds (%.1f%%)\n",
                allLeftOut, allCarried, 100.0 * allLeftOut / std::max(1, allCarried));
    std::printf("fields left out (times left out / times seen):\n");
    // The map is sorted by name, so fields of one group appear together. A line ending in 2/6
    // means the field was carried or bounded in six makes and left out in two of them.
    for (const auto &[field, counts] : byField)
        if (counts.first > 0)
            std::printf("  %-32s %d/%d\n", field.c_str(), counts.first, counts.second);
    return 0;
}
