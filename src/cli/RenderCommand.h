#pragma once

#include <QStringList>

class QTextStream;

// `brushveil render`: the export pipeline without a window, for one photo
// (`render INPUT OUTPUT [options]`) or a batch (`render --output-dir DIR [options] PHOTO...`).
// `arguments` are those after "render". Returns the process exit code (see renderCommandHelp()).
int runRenderCommand(const QStringList &arguments);

// The same with the streams for the help text and for messages and progress.
int runRenderCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

QString renderCommandHelp();

namespace RenderExit {
constexpr int Success = 0;
constexpr int Usage = 2; // bad or missing arguments, unknown output format, unreadable list
constexpr int InputUnreadable = 3;
constexpr int MaskUnreadable = 4;
constexpr int RenderFailed = 5;
constexpr int WriteFailed = 6;
constexpr int SomeFailed = 7; // batch: photos failed for different reasons, or beside others
constexpr int OutOfMemory = 8;

struct Row
{
    int code;
    const char *meaning;
};

// Every exit code as the help and the manual page state them.
inline constexpr Row table[] = {
    {Success, "written (batch form: every photo written or kept)"},
    {Usage, "bad arguments, an unknown output format, or a --files-from list that cannot be "
            "read"},
    {InputUnreadable, "INPUT cannot be read (batch form: no photo can)"},
    {MaskUnreadable, "MASK (or the mask folder) cannot be read (batch form: no photo's mask)"},
    {RenderFailed, "the effect could not be applied"},
    {WriteFailed, "OUTPUT (or the output folder, or the --status file) could not be written; an "
                  "existing OUTPUT is left as it was (batch form: no photo could be written)"},
    {SomeFailed, "batch form: one or more photos failed and others were written or kept, or "
                 "photos failed for different reasons"},
    {OutOfMemory, "not enough memory for the photo (batch form: for any photo)"},
};
} // namespace RenderExit
