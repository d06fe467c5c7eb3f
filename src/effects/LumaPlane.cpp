#include "effects/LumaPlane.h"

namespace LumaPlane {

QImage pipelineForm(const QImage &image)
{
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage out = image.format() == format ? image : image.convertToFormat(format);
    if (out.devicePixelRatio() != 1.0)
        out.setDevicePixelRatio(1.0);
    return out;
}

} // namespace LumaPlane
