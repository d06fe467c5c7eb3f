/*
 * Turns a numpy array file into grey pictures and frames a single one for the detector. The reader
 * checks the header, then the element type, memory order and shape, and last the amount of data,
 * before it decodes any pixel. Each failure fills the error text and returns an empty list, so
 * callers must pass a valid error pointer.
 */
#include "support/LabelledFaces.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace LabelledFaces {

QList<QImage> read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    // Version 1 header: magic, two version bytes, a 16-bit little-endian header length.
    if (bytes.size() < 10 || !bytes.startsWith("\x93NUMPY") || bytes.at(6) != 1) {
        *error = QStringLiteral("%1 is not a version 1 numpy array file").arg(path);
        return {};
    }
    // The length sits in bytes 8 and 9, so the header text starts at byte 10 and the values follow
    // it directly.
    const int headerLength = qFromLittleEndian<quint16>(bytes.constData() + 8);
    const qsizetype dataStart = 10 + headerLength;
    const QString header = QString::fromLatin1(bytes.mid(10, headerLength));
    static const QRegularExpression shape(QStringLiteral("'shape': \\((\\d+), (\\d+), (\\d+)\\)"));
    const QRegularExpressionMatch match = shape.match(header);
    if (!header.contains(QLatin1String("'descr': '<f8'")) ||
        !header.contains(QLatin1String("'fortran_order': False")) || !match.hasMatch()) {
        *error = QStringLiteral("%1 holds no C-ordered float64 array of pictures: %2")
                     .arg(path, header.trimmed());
        return {};
    }
    const qsizetype count = match.captured(1).toLongLong();
    const int height = match.captured(2).toInt();
    const int width = match.captured(3).toInt();
    const qsizetype values = count * height * width;
    // The decoding loop has no bounds check of its own; this one keeps it inside the buffer, at 8
    // bytes a value.
    if (height <= 0 || width <= 0 || bytes.size() - dataStart < values * 8) {
        *error = QStringLiteral("%1 ends before its %2 pictures").arg(path).arg(count);
        return {};
    }
    QList<QImage> pictures;
    const char *at = bytes.constData() + dataStart;
    for (qsizetype i = 0; i < count; ++i) {
        QImage picture(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar *row = picture.scanLine(y);
            for (int x = 0; x < width; ++x, at += 8) {
                // Reading the bits as an integer first settles the byte order; memcpy then
                // reinterprets them as a double without an aliasing violation.
                const quint64 raw = qFromLittleEndian<quint64>(at);
                double value;
                std::memcpy(&value, &raw, sizeof value);
                // Adding 0.5 rounds to the nearest level: 0.5 becomes 128, and 1.0 stays 255 after
                // truncation.
                row[x] = uchar(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
            }
        }
        pictures << picture;
    }
    return pictures;
}

QImage presented(const QImage &patch, int width)
{
    // Integer division: width 96 gives a margin of 24 and a picture 144 wide. The quality test
    // expects the face at this same offset, so change both together.
    const int margin = width / 4;
    QImage picture(width + 2 * margin, width + 2 * margin, QImage::Format_Grayscale8);
    picture.fill(128);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(margin, margin, width, width), patch);
    return picture;
}

} // namespace LabelledFaces
