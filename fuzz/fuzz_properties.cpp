// The properties reader: any bytes, read as a file would be, give a dictionary or nothing.
#include "FuzzSetup.h"
#include "imagefiles/ExifInfo.h"
#include "imagefiles/ImageSource.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::shared_ptr<const ImageSource> source =
        ImageSource::fromBytes(bytes, QStringLiteral("fuzz"));
    if (!source)
        return 0;
    const ExifInfo info = ExifInfo::initWithDict(source->properties());
    // Every text the record makes must be valid to use.
    volatile qsizetype total = info.imageSize().value_or(QString()).size() +
                               info.imageDPI().value_or(QString()).size() +
                               info.imageSizeToDisplay().value_or(QString()).size() +
                               info.keywords().value_or(QString()).size();
    (void)total;
    return 0;
}
