#pragma once

#include "imagefiles/ImageContainer.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/ImageProblem.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class ImageSource;

// The memory budget: a photo or mask is admitted only when the peak the pipeline reaches with
// it fits the memory the machine has free, and the refusal says so in numbers. The peak is
// counted the way the pipeline works: bytes per pixel of the copy it decodes into, times the
// full-size copies it holds at its busiest stage.
class ImageLimits
{
public:
    // Sets the image readers' allocation limit (a backstop behind the budget) and sends libtiff's
    // messages to the log ("brushveil.tiff"). Call once at start-up; later calls change
    // nothing. Everything here calls it too.
    static void configure();

    // libtiff's errors on this thread while one lives, for a decoder to name (they are logged
    // as well). Nested ones each see the errors of their own time.
    class TiffErrors
    {
    public:
        TiffErrors();
        ~TiffErrors();
        TiffErrors(const TiffErrors &) = delete;
        TiffErrors &operator=(const TiffErrors &) = delete;
        const QStringList &messages() const { return m_messages; }

    private:
        QStringList m_messages;
        QStringList *m_outer = nullptr;
    };

    // The largest single decoded image the readers allocate (a backstop: at least 200 MP at 8
    // bytes a pixel, more on machines with more than 8 GB, a quarter of it).
    static qint64 maximumImageBytes();

    // What the machine can give now: the kernel's estimate of available memory, lowered by a
    // control group's limit and by what an address-space limit leaves this process. Tests may
    // pretend another amount (nothing: the real one).
    static qint64 availableMemoryBytes();
    static void setAvailableMemoryForTesting(std::optional<qint64> bytes);

    // Bytes a pixel takes in the working copy of a photo decoded as `decoded`: 4 for 8-bit
    // colour, grey and palettes (all become RGB), 8 for 16-bit, 16 for floating point.
    static int workingBytesPerPixel(QImage::Format decoded);

    // One export (or the export an opened photo will get).
    struct Work
    {
        QSize size;                                          // the photo, upright
        QImage::Format decodedFormat = QImage::Format_RGB32; // as its reader decodes it
        bool masked = true;                    // blur and blend, or the photo re-encoded as it is
        std::optional<ImageFileFormat> output; // nothing: the costliest format
        bool turnsBack = true;   // the pixels are turned back into a stored orientation
        float blurAmount = 100;  // 0..100 as on the slider
        qint64 sourceBytes = 0;  // the file's bytes, held while the export runs
        bool editorCopy = false; // the editor keeps its own full-size copy meanwhile
        // Made in bands (StreamedExport): no full-size layers; a JPEG photo decoded row by row
        // (rowsDecoded) and a JPEG file encoded band by band hold only rows of the picture.
        bool streamed = false;
        bool rowsDecoded = false;
        bool featheredMask = false; // the edge blur softens the mask (a 16-bit plane meanwhile)
        // A decoder of its own (camera and phone formats, CMYK) at its busiest, its picture
        // included; 0 when the decoded picture is all it holds.
        qint64 decodingBytes = 0;
    };
    static qint64 peakBytes(const Work &work);

    // Decoding a mask stored at `stored` into `target` (the photo's size): formats that cannot
    // decode scaled decode at full size first.
    static qint64 maskPeakBytes(QSize stored, QImage::Format decoded, QSize target,
                                bool decodesScaled);
    // Reading that mask file for an export as MaskReading reads it: at its own size where the
    // export enlarges it, else decoded at `target`.
    static qint64 maskPeakBytes(const ImageSource &mask, QSize target);

    struct Check
    {
        bool accepted = false;
        QSize size;      // the size the file states (before any orientation)
        QString message; // why it was refused
        ImageProblem problem;
    };

    // Whether the picture a file states could come out of its compressed data at all, by the
    // format's greatest compression (deflate about 1032:1, a JPEG a bit a block at the least),
    // and whether a JPEG's scans stay within what any encoder writes: a crafted file is refused
    // before anything is allocated for its pixels, however much memory is free. Nothing when
    // plausible.
    static std::optional<ImageProblem> implausibility(const QString &displayName,
                                                      RasterFormat format, QSize size,
                                                      const ImageContainer::Walk &walk,
                                                      qint64 fileBytes);
    static constexpr int kMaxScans = 500;

    // The failure of an allocation while working on a picture of `size`: "not enough memory"
    // with the sizes, what it takes (`neededBytes`, 0 when not known) and what is free.
    // `what` names the step ("decoded", "converted to colour").
    static ImageProblem notEnoughMemory(const QString &displayName, QSize size, qint64 neededBytes,
                                        const QString &what);

    // Admits `neededBytes` of work on a file stating `size`; `what` names the work ("exporting
    // it", "reading it as a mask").
    static Check admit(const QString &displayName, QSize size, qint64 neededBytes,
                       const QString &what);
};
