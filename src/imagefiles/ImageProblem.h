#pragma once

#include <QSize>
#include <QString>

// Why an image file could not be read or written, with the facts an alert needs: the editor
// turns the kind into its own localised text, the command line prints the message.
struct ImageProblem
{
    enum class Kind
    {
        None,
        NotFound,
        PermissionDenied,
        NotRegularFile,  // a folder, a FIFO, a device
        ReadFailed,      // the system refused the read for another reason
        NotAnImage,      // not one of the raster formats read here
        Damaged,         // the format is right but the picture cannot be decoded
        Unsupported,     // the format is right, in a variant the decoders do not read
        TooLarge,        // the pipeline's peak would not fit the memory that is free
        NotEnoughMemory, // an allocation failed while working
        NoSpace,         // the disk or the quota is full
        WriteFailed,     // the system refused the write for another reason
    };

    Kind kind = Kind::None;
    QString message;        // complete English text, for logs and the command line
    QSize pixelSize;        // TooLarge: the size the file states
    qint64 neededBytes = 0; // TooLarge, NotEnoughMemory: what the work would take
    qint64 availableBytes = 0;
    QString detail; // Unsupported: the variant, as "12-bit samples"

    explicit operator bool() const { return kind != Kind::None; }
    // The file itself is the reason (missing, refused, not an image, damaged, too large to
    // admit), not the memory or the disk while working.
    bool isAboutTheFile() const { return kind != Kind::None && kind <= Kind::TooLarge; }

    static ImageProblem make(Kind kind, const QString &message)
    {
        ImageProblem problem;
        problem.kind = kind;
        problem.message = message;
        return problem;
    }
};
