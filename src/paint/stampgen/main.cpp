// Writes the brush stamps "Brush_hardness_0.png" ... "Brush_hardness_100.png" into the
// folder given as the only argument.
#include "paint/BrushStampProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", qPrintable(args.value(0)));
        return 2;
    }
    const QDir dir(args.at(1));
    // mkpath also succeeds when the folder already exists, so the stamps can be regenerated in
    // place.
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    for (int n = 0; n <= 100; ++n) {
        const QString path = dir.filePath(QStringLiteral("Brush_hardness_%1.png").arg(n));
        QSaveFile file(path);
        // QSaveFile writes to a temporary file that replaces the target only on commit, which is
        // reached only after a successful save. A failure leaves an older stamp of that name
        // intact and ends the run, while stamps already committed stay.
        if (!file.open(QIODevice::WriteOnly) ||
            !BrushStampProfile::stampImage(n / 100.0f).save(&file, "PNG") || !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
