/*
 * Turns an artwork name into a file under the resource images and gives it as an icon, a size or a
 * drawing. Sizes and drawing share load, which reads a file once and keeps it in a cache for the
 * life of the program; icons bypass that cache.
 */
#include "controls/ImageResources.h"

#include "base/ResourcePaths.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace {

// One loaded image per file; buttons repaint often and parsing SVG each time would show.
struct LoadedImage
{
    std::shared_ptr<QSvgRenderer> svg;
    QImage raster;
    QSizeF size;
};

const LoadedImage *load(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const QString path = ImageResources::pathForName(name);
    if (path.isEmpty())
        return nullptr;
    static QHash<QString, LoadedImage> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        LoadedImage image;
        if (path.endsWith(QLatin1String(".svg"))) {
            image.svg = std::make_shared<QSvgRenderer>(path);
            if (image.svg->isValid())
                image.size = image.svg->defaultSize();
        } else {
            image.raster = QImage(path);
            image.size = image.raster.size();
        }
        it = cache.insert(path, image);
    }
    // A file that could not be read stays in the cache with an empty size and is not tried again.
    // Use the pointer before the next load, as a later insert may move the entries.
    return it->size.isEmpty() ? nullptr : &*it;
}

} // namespace

namespace ImageResources {

QString pathForName(const QString &name)
{
    QString base = name;
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
    // "logo.png" looks for logo.svg first and then logo.png, so an SVG wins even when the name
    // asks for PNG.
    for (const char *ext : {".svg", ".png"}) {
        const QString path =
            ResourcePaths::resourcePath(QStringLiteral("images/") + base + QLatin1String(ext));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QIcon icon(const QString &name)
{
    const QString path = pathForName(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QSizeF naturalSize(const QString &name)
{
    const LoadedImage *image = load(name);
    return image ? image->size : QSizeF();
}

void draw(QPainter &painter, const QString &name, const QRectF &target)
{
    const LoadedImage *image = load(name);
    if (!image || target.isEmpty())
        return;
    if (image->svg)
        image->svg->render(&painter, target);
    else
        painter.drawImage(target, image->raster);
}

} // namespace ImageResources
