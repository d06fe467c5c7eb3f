#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class CoreFilterObject;

// The process-wide utility object. Its operations keep no state, so preview and export
// jobs may call them from several threads at once. Each concern is defined in its own file.
class Utils
{
public:
    static Utils &sharedUtils();

    // --- fitting and scaling (Utils_fitting.cpp) ---

    // --- effects, forwarding to effects/ (Utils_effects.cpp) ---

    // --- full-resolution reading (Utils_reading.cpp) ---

    // --- writing (Utils_writing.cpp) ---

private:
    Utils() = default;
};
