/*
 * Turns one byte buffer into the pictures that can be decoded from it. extract keeps a growing
 * list of buffers, starting with the file itself, and appends what it inflates or decodes from
 * each, so later rounds of the same loop search the new buffers too. Only when that list is
 * complete does decodeAt try the picture signatures in each buffer, and the name built up along
 * the way tells where a picture was found. psnr stands apart and compares two pictures by
 * brightness.
 */
#include "support/EmbeddedImages.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>
#include <zlib.h>

namespace EmbeddedImages {

namespace {

// Counted before line breaks and blanks are taken out; shorter runs are mostly ordinary words and
// numbers.
constexpr qsizetype kMinRun = 64;

QByteArray inflateAt(const QByteArray &bytes, qsizetype at)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + at));
    stream.avail_in = uInt(bytes.size() - at);
    QByteArray out;
    char buffer[16384];
    int status = Z_OK;
    // A stream that is still going at 64 MiB leaves the loop with Z_OK, so it gives an empty
    // result just like a damaged or cut one. Bytes after the end of the stream do no harm.
    while (status == Z_OK && out.size() < 64 * 1024 * 1024) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (status == Z_BUF_ERROR)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

bool inBase64(char c)
{
    return std::isalnum(uchar(c)) || c == '+' || c == '/' || c == '=' || c == '\n' || c == '\r';
}

bool inHex(char c)
{
    return std::isxdigit(uchar(c)) || c == '\n' || c == '\r' || c == ' ';
}

// Runs of text of one alphabet, decoded.
QList<QByteArray> decodedRuns(const QByteArray &bytes, bool (*inRun)(char), bool hex)
{
    QList<QByteArray> runs;
    qsizetype start = -1;
    // The extra round at i == size counts as outside, which closes a run that reaches the last
    // byte.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        const bool inside = i < bytes.size() && inRun(bytes[i]);
        if (inside && start < 0)
            start = i;
        if (!inside && start >= 0) {
            if (i - start >= kMinRun) {
                QByteArray run = bytes.mid(start, i - start);
                run.replace('\n', "").replace('\r', "").replace(' ', "");
                runs << (hex ? QByteArray::fromHex(run) : QByteArray::fromBase64(run));
            }
            start = -1;
        }
    }
    return runs;
}

void decodeAt(const QByteArray &buffer, const QString &source, QList<Found> &found)
{
    struct Signature
    {
        QByteArray bytes;
        const char *format;
    };
    const Signature signatures[] = {{QByteArray("\xFF\xD8\xFF", 3), "jpeg"},
                                    {QByteArray("\x89PNG\r\n\x1a\n", 8), "png"},
                                    {QByteArray("II*\0", 4), "tiff"},
                                    {QByteArray("MM\0*", 4), "tiff"}};
    for (const Signature &signature : signatures) {
        // The search resumes one byte further on, not after the picture, so a thumbnail inside
        // another picture is found as well.
        for (qsizetype at = buffer.indexOf(signature.bytes); at >= 0;
             at = buffer.indexOf(signature.bytes, at + 1)) {
            QByteArray tail = buffer.mid(at);
            QBuffer device(&tail);
            device.open(QIODevice::ReadOnly);
            QImageReader reader(&device, signature.format);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            // Tiny results are dropped, as a short signature can also turn up by chance.
            if (!image.isNull() && image.width() >= 8 && image.height() >= 8)
                found.append({image, QStringLiteral("%1 at byte %2 of %3")
                                         .arg(QString::fromLatin1(signature.format).toUpper())
                                         .arg(at)
                                         .arg(source)});
        }
    }
}

} // namespace

QList<Found> extract(const QByteArray &file)
{
    QList<std::pair<QByteArray, QString>> buffers{{file, QStringLiteral("the file")}};
    // Inflated streams and decoded text, two levels deep (hexadecimal inside a zlib stream).
    for (qsizetype index = 0; index < buffers.size() && index < 256; ++index) {
        const QByteArray bytes = buffers.at(index).first;
        const QString name = buffers.at(index).second;
        // Each level adds one slash: "the file/zlib@12/hex" has two, so it is searched for
        // pictures but not unpacked further.
        if (name.count(QLatin1Char('/')) >= 2)
            continue;
        for (qsizetype at = bytes.indexOf('\x78'); at >= 0 && at + 2 < bytes.size();
             at = bytes.indexOf('\x78', at + 1)) {
            const uchar flags = uchar(bytes[at + 1]);
            // A zlib header read as a big-endian number is a multiple of 31: 0x789C is 30876 = 31
            // * 996. This spares inflating at nearly every letter x.
            if ((0x78 * 256 + flags) % 31 != 0)
                continue;
            const QByteArray inflated = inflateAt(bytes, at);
            if (inflated.size() >= 16)
                buffers.append({inflated, name + QStringLiteral("/zlib@%1").arg(at)});
        }
        for (const QByteArray &run : decodedRuns(bytes, inBase64, false))
            buffers.append({run, name + QStringLiteral("/base64")});
        for (const QByteArray &run : decodedRuns(bytes, inHex, true))
            buffers.append({run, name + QStringLiteral("/hex")});
    }
    QList<Found> found;
    for (const auto &[bytes, name] : buffers)
        decodeAt(bytes, name, found);
    return found;
}

double psnr(const QImage &image, const QImage &original)
{
    // On brightness, where the structure of a picture lies.
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    const QImage b = original.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const double d = qGray(p[x]) - qGray(q[x]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.width()) * a.height());
    // Equal pictures have no finite ratio and get 99. A mean squared error of 65.025 gives 10 *
    // log10(1000) = 30 dB.
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace EmbeddedImages
