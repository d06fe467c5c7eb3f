/*
 * Stamps a fixed set of camera metadata into a JPEG that already exists. The photo is first read
 * through Qt at a small size to make the embedded thumbnail; Exiv2 then opens the same file, the
 * entries are set in memory, and one write at the end puts them into the file. The compressed
 * picture itself is not encoded again.
 */
#include "CameraMetadata.h"

#include "imagefiles/Exiv2Compat.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>

bool addCameraMetadata(const QString &path)
{
    try {
        QImageReader reader(path);
        // Must be set before read(), so that the decoder delivers the small picture: 6000 x 4000
        // becomes 160 x 106.
        reader.setScaledSize(reader.size().scaled(160, 160, Qt::KeepAspectRatio));
        QByteArray thumbnail;
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        // A photo that cannot be read gives a null image, whose save fails, so the function ends
        // here with the file untouched.
        if (!reader.read().save(&buffer, "JPEG", 75))
            return false;

        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        exif["Exif.Image.Make"] = std::string("Kestrel");
        exif["Exif.Image.Model"] = std::string("K-7 Mark II");
        exif["Exif.Image.Software"] = std::string("Firmware 1.2");
        exif["Exif.Image.DateTime"] = std::string("2024:06:01 10:11:12");
        exif["Exif.Image.Artist"] = std::string("A. Photographer");
        exif["Exif.Image.Copyright"] = std::string("A. Photographer, all rights reserved");
        exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
        exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
        // The cast picks the 16-bit overload; a plain int would be stored as a 32-bit EXIF value.
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:06:01 10:11:12");
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(3500, 100);
        exif["Exif.Photo.LensModel"] = std::string("35mm F1.8");
        exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        // Degrees, minutes and seconds as three fractions: 48° 23' 24.24", and below 4° 29' 10".
        exif["Exif.GPSInfo.GPSLatitude"] = std::string("48/1 23/1 2424/100");
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("W");
        exif["Exif.GPSInfo.GPSLongitude"] = std::string("4/1 29/1 1000/100");
        Exiv2Compat::setJpegThumbnail(exif, thumbnail.constData(), size_t(thumbnail.size()));
        image->iptcData()["Iptc.Application2.Keywords"] = std::string("harbour");
        image->iptcData()["Iptc.Application2.City"] = std::string("Brest");
        image->xmpData()["Xmp.dc.creator"] = std::string("A. Photographer");
        image->xmpData()["Xmp.dc.title"] = std::string("Quay at dawn");
        image->xmpData()["Xmp.xmp.Rating"] = std::string("4");
        const QByteArray icc = QColorSpace(QColorSpace::SRgb).iccProfile();
        Exiv2Compat::setIccProfile(*image, icc.constData(), size_t(icc.size()));
        // Until this call the entries exist only in memory; an exception before it leaves the file
        // as it was.
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
