// The properties reader: any bytes, read as a file would be, give a dictionary or nothing.
#include "FuzzSetup.h"
#include "imagefiles/ImageSource.h"

#include <QVariantMap>
#include <cstdint>

namespace {

// Every text and number the dictionary holds, at any depth, must be valid to read.
qsizetype touch(const QVariantMap &map)
{
    qsizetype total = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        total += it.key().size();
        if (it->metaType().id() == QMetaType::QVariantMap)
            total += touch(it->toMap());
        else
            total += it->toString().size();
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::shared_ptr<const ImageSource> source =
        ImageSource::fromBytes(bytes, QStringLiteral("fuzz"));
    if (!source)
        return 0;
    volatile qsizetype total = touch(source->properties());
    (void)total;
    return 0;
}
