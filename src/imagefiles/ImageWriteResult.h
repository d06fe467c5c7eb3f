#pragma once

#include "imagefiles/ImageProblem.h"
#include "imagefiles/MetadataTransferNotice.h"

#include <QString>
#include <QStringList>

// The outcome of writing an image file: whether the file is in place, why not, and the metadata
// problems that were logged without blocking the pixels.
struct ImageWriteResult
{
    bool ok = false;
    QString errorString;
    QStringList metadataWarnings;
    QString writtenPath;  // the file written (or meant to be): the target, ".jpg" added where due
    ImageProblem problem; // the failure as a kind (no space, permission denied, ...)
    // What of the metadata was left out by design (bounds, people, profile), to tell the user.
    MetadataTransferNotices metadataNotices;

    explicit operator bool() const { return ok; }

    static ImageWriteResult success() { return {true, {}, {}, {}, {}, {}}; }
    static ImageWriteResult failure(const QString &error)
    {
        return {false, error, {}, {}, ImageProblem::make(ImageProblem::Kind::WriteFailed, error),
                {}};
    }
    static ImageWriteResult failure(const ImageProblem &problem)
    {
        return {false, problem.message, {}, {}, problem, {}};
    }
};
