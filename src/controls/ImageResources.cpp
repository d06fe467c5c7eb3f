#include "controls/ImageResources.h"

#include "base/ResourcePaths.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace ImageResources {

QString pathForName(const QString &name)
{
    QString base = name;
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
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

void paint(QPainter &painter, const QString &name, const QRect &target, bool enabled)
{
    const QString path = pathForName(name);
    if (path.isEmpty())
        return;
    painter.save();
    if (!enabled)
        painter.setOpacity(0.4);
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(path);
        svg.setAspectRatioMode(Qt::KeepAspectRatio);
        svg.render(&painter, target);
    } else {
        painter.drawImage(target, QImage(path));
    }
    painter.restore();
}

} // namespace ImageResources
