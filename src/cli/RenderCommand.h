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
constexpr int Usage = 2; // bad or missing arguments, unknown output format
constexpr int InputUnreadable = 3;
constexpr int MaskUnreadable = 4;
constexpr int RenderFailed = 5;
constexpr int WriteFailed = 6;
constexpr int SomeFailed = 7; // batch: one or more photos failed, the others were written
} // namespace RenderExit
