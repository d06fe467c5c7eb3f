#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class CoreFilterObject;

// The process-wide utility object. Its operations keep no state, so preview and export
// jobs may call them from several threads at once. One class, its concerns in separate files:
// geometry here (Utils.cpp), effects in effects/, fitting, reading and writing in imagefiles/.
class Utils
{
public:
    static Utils &sharedUtils();

    // --- geometry (Utils.cpp) ---
    // Canvas points <-> fractions of the canvas size.
    QPointF convertedPointToPercentBase(QPointF point, QSizeF contanerSize) const;
    QPointF convertedPointToFrameBase(QPointF point, QSizeF contanerSize) const;

    // --- effects (effects/Utils_effects.cpp) ---

    // --- fitting and scaling (imagefiles/Utils_fitting.cpp) ---

    // --- full-resolution reading (imagefiles/Utils_reading.cpp) ---

    // --- writing (imagefiles/Utils_writing.cpp) ---

private:
    Utils() = default;
};
