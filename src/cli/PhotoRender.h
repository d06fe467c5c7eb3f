#pragma once

#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/MetadataPrivacy.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

class CoreFilterObject;

// One photo of the command line through the editor's export pipeline. Safe on any thread.
namespace PhotoRender {

struct Job
{
    QString input;
    QString output;   // written through the safe writer: complete or not at all
    QImage mask;      // flattened already (readMask); null: maskPath, or no effect
    QString maskPath; // read by the job when `mask` is null
    ImageFileFormat format = ImageFileFormat::JPEG;
    float quality = 0.9f;
    MetadataPrivacy privacy = MetadataPrivacy::KeepAll;
    std::shared_ptr<const CoreFilterObject> settings;
};

struct Result
{
    int code = 0;    // RenderExit
    QString message; // why it failed, for the user
    QSize size;      // the photo's stored size, as its header states it
    QStringList metadataWarnings;
};

Result run(const Job &job, const ExportPipeline::Progress &progress = {});

// The stored size of a readable photo, checked against the size limit before any decoding;
// the reason it cannot be read otherwise.
Result check(const QString &input);

// The mask as the editor keeps it: flattened onto black, so transparent parts weigh 0. Null,
// with the reason in `error`, when it cannot be read.
QImage readMask(const QString &path, QString *error);

} // namespace PhotoRender
