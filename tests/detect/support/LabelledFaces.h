#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The labelled face subset python3-skimage ships: 100 faces, then 100 pictures that are not
// faces, each 25 x 25 grey values from 0 to 1 in a plain numpy array file.
namespace LabelledFaces {

inline const QString defaultPath =
    QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/lfw_subset.npy");
inline constexpr int faceCount = 100;

// The pictures in file order as Grayscale8; empty, with the reason in *error, when the file is
// missing or not a little-endian float64 array of N x H x W in C order.
QList<QImage> read(const QString &path, QString *error);

// `patch` enlarged to `width` pixels square in the middle of a mid-grey picture half as wide
// again, so that a face has some of the surroundings a photo gives it.
QImage presented(const QImage &patch, int width);

} // namespace LabelledFaces
