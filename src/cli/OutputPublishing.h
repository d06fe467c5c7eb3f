#pragma once

#include <QString>

// Batch outputs are written complete under a hidden name beside their place, then moved there in
// one step. Without replacing, the move refuses an output that is already there, so jobs that
// race for one name (in one run or in parallel runs) never replace each other's file.
namespace OutputPublishing {

enum class Outcome
{
    Published,
    TargetExists, // kept; `temporary` is removed
    Failed,       // `temporary` is removed
};

// A new empty file beside `target` to write into first; empty, with the reason, on failure.
QString temporaryBeside(const QString &target, QString *error);

Outcome publish(const QString &temporary, const QString &target, bool replace, QString *error);

} // namespace OutputPublishing
