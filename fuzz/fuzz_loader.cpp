// The size-checked loader: admitted by the memory budget, decoded upright, stored and scaled.
#include "FuzzSetup.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageSource.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::shared_ptr<const ImageSource> source =
        ImageSource::fromBytes(bytes, QStringLiteral("fuzz"));
    if (!source || !source->admitForEditing().accepted)
        return 0;
    const ImageSource::Decoded full = FileUtils::sharedUtils().readFullResolution(*source);
    if (!full.image.isNull() && full.image.size() != source->uprightSize())
        __builtin_trap(); // the picture must come out at the size its header states
    // As a mask for a small photo: decoded at that size.
    const ImageSource::Decoded mask = source->decodeScaled(QSize(40, 30));
    if (!mask.image.isNull() && mask.image.size() != QSize(40, 30))
        __builtin_trap();
    return 0;
}
