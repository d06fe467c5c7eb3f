#pragma once

#include "imagefiles/ImageFileFormat.h"

#include <QString>
#include <functional>

// What an accepted export target needs before anything is rendered: nothing; a confirmation,
// because the file would replace one (a distinct one, naming it, when that file is the photo
// being edited or differs from the typed name only by letter case); or a refusal, because the
// folder or the file cannot be written.
namespace ExportTargetReview {

struct Review
{
    enum Verdict
    {
        Go,
        Confirm,
        Refuse,
    };
    Verdict verdict = Go;
    ImageFileFormats::ExportTarget target; // the file that will be written
    QString title;                         // of the confirmation or the refusal
    QString message;
    QString replacedFile; // the existing file a confirmation names
    bool replacesLoadedPhoto = false;
};

// The text of a language key in the table in use, placeholders as "%@".
using TextForKey = std::function<QString(const char *key)>;

// `loadedPhoto` is the photo being edited. `earlierExport` is a file this photo was exported to
// before: Save writes over it again without asking (empty when the panel was used).
Review review(const QString &acceptedPath, const QString &loadedPhoto, const QString &earlierExport,
              const TextForKey &text);

} // namespace ExportTargetReview
