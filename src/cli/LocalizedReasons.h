#pragma once

#include <QString>

// Reasons the renderer gives in the user's language (the editor's language tables), for what a
// user must act on rather than report. Main thread only, as the tables are.
namespace LocalizedReasons {

// "there is not enough memory free." in the language of the user's locale (English for C).
QString notEnoughMemory();

// A failure's message as the user reads it: for a photo that memory could not be had for, the
// reason in the user's language first, the numbers after it.
QString shown(int exitCode, const QString &message);

} // namespace LocalizedReasons
