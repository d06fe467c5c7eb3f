#pragma once

#include "paint/AKPaintStep.h"

#include <QList>
#include <memory>

// Undo and redo of the edits of a mask, kept as the steps that made them (a stroke's segments,
// a clear, an invert, a loaded mask), never as pictures: the canvas's step list is the mask, an
// undone edit is dropped from its end and the rest painted again. Hours of painting cost the
// steps' records only. The list is the canvas's own; the history checks before every change
// that the list still ends with the edits it recorded, and starts anew when it does not (the
// canvas was cleared or given other steps behind its back).
class StepHistory
{
public:
    // The list's present steps become the starting point: they cannot be undone, and the mask
    // counts as saved.
    void reset(const AKPaintStepList &list);
    // The steps appended to the list since the last record become one edit (the redo steps are
    // dropped). False when nothing was appended.
    bool record(const AKPaintStepList &list);

    bool canUndo(const AKPaintStepList &list) const;
    bool canRedo(const AKPaintStepList &list) const;
    // Removes the newest edit's steps from the end of the list; false when there is none.
    bool undo(AKPaintStepList &list);
    // Appends the newest undone edit's steps again and returns them; empty when there is none.
    AKPaintStepList redo(AKPaintStepList &list);

    int undoCount() const { return int(m_done.size()); }
    int redoCount() const { return int(m_undone.size()); }

    // The mask as it is now has been saved; it is unsaved again after any edit, undo or redo
    // that leaves this point.
    void markClean() { m_cleanIndex = m_done.size(); }
    bool isClean(const AKPaintStepList &list) const;

private:
    struct Edit
    {
        qsizetype count = 0;
        std::shared_ptr<AKPaintStep> last; // the edit's last step: the list must still hold it
    };
    qsizetype recordedCount() const;
    std::shared_ptr<AKPaintStep> recordedLast() const;
    // The list still holds exactly what was recorded, possibly with steps appended since.
    bool matches(const AKPaintStepList &list) const;
    // The list went its own way: its steps become the new starting point, unsaved.
    void restartFrom(const AKPaintStepList &list);

    qsizetype m_baseCount = 0;
    std::shared_ptr<AKPaintStep> m_baseLast;
    QList<Edit> m_done;
    QList<AKPaintStepList> m_undone;
    // The number of done edits at the saved point; -1 when it cannot be reached again.
    qsizetype m_cleanIndex = 0;
};
