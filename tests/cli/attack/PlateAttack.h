#pragma once

#include <QString>
#include <QStringList>

// The attack a blur does not stand: an attacker who knows the program renders every candidate
// (the plates "000" to "999") through the same program and keeps the one whose result
// correlates best with the published picture. Each plate is drawn in DejaVu Sans in a cell of
// a sheet 2,000 pixels wide, the whole sheet painted, and exported to JPEG by `brushveil render`
// at its default quality; the attacker's candidates are a second export of the plates in
// another order (more than one of each for a style that draws noise). The cells are far enough
// apart that no plate reaches another's.
namespace PlateAttack {

struct Case
{
    QString style;   // as --style takes it
    int digitHeight; // pixels
    float blur;      // --blur
};

struct Outcome
{
    double rate = -1;   // plates identified, 0 to 1 (a tie among k best counts 1/k)
    QString error;      // why there is no rate
    int trials = 0;     // plates matched, over every pair of exports
    double seconds = 0; // drawing, the exports and the matching
};

constexpr int kPlates = 1000;
constexpr int kSheetWidth = 2000;

// Runs the attack with the plates' sheets and outputs in `folder`. Needs a GUI application.
Outcome run(const Case &attack, const QString &folder);

// The font file, or empty when the package that holds it is not installed.
QString fontFile();

} // namespace PlateAttack
