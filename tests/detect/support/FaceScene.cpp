/*
 * Builds a synthetic picture with pasted faces and returns each pasted rectangle beside it, so a
 * test can compare found boxes with known places.
 */
#include "support/FaceScene.h"

#include <QPainter>
#include <QRandomGenerator>

namespace FaceScene {

Scene make(QSize size, const QList<QImage> &faces, int width)
{
    Scene scene;
    scene.picture = QImage(size, QImage::Format_RGB32);
    // A gradient with grain: a flat background would flatter the detector.
    QRandomGenerator grain(7);
    // The fixed seed repeats the same grain in every process, so boxes found by separate runs can
    // be compared.
    for (int y = 0; y < size.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(scene.picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int base = 60 + 120 * x / size.width() + int(grain.bounded(30));
            row[x] = qRgb(base, std::min(255, base + 20 * y / size.height()), base / 2 + 40);
        }
    }
    QPainter painter(&scene.picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int columns = 3;
    for (qsizetype i = 0; i < faces.size(); ++i) {
        const int column = int(i % columns), line = int(i / columns);
        // For 2000 x 1400 and width 180, face 0 lands at (243, 90); face 3 starts the second row
        // at (260, 450), shifted by 17.
        const QRect place(size.width() * (2 * column + 1) / (2 * columns) - width / 2 + 17 * line,
                          width / 2 + line * 2 * width, width, width);
        painter.drawImage(place, faces.at(i));
        scene.faces << place;
    }
    return scene;
}

} // namespace FaceScene
