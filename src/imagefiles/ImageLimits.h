#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

// How large a photo may be decoded, and the check that refuses the rest before any pixel is
// decoded. Readers here decide the format from the file's content, never from its extension.
class ImageLimits
{
public:
    // Photos of this many megapixels open even at 16 bits per channel.
    static constexpr qint64 kGuaranteedMegapixels = 200;

    // Raises the image readers' allocation limit to maximumImageBytes(). Call once at start-up,
    // before the first photo is read; later calls change nothing. check() calls it too.
    static void configure();

    // The largest decoded image, in bytes, trusted to fit: at least 200 megapixels at 8 bytes
    // a pixel, more on machines with more than 8 GB of memory (a quarter of it).
    static qint64 maximumImageBytes();

    struct Check
    {
        bool accepted = false;
        QSize size;      // as the header states it (before any orientation)
        QString message; // why the file was refused, for the user
    };

    // Sets a fresh `reader` to decide the format from content and checks the size its header
    // states.
    static Check check(QImageReader &reader);
    static Check check(const QString &path);

    // Checks and decodes the first image; with `applyOrientation` the EXIF orientation is
    // applied, also in formats whose Qt reader does not see it (ImageOrientation). An empty
    // image on failure, with the reason in `errorMessage`.
    static QImage read(const QString &path, bool applyOrientation, QString *errorMessage = nullptr);
};
