/*
 * Keeps undo as counts over the tail of the caller's step list: a starting count, then a count and
 * a last step per edit. Recording, undoing and redoing first compare the list with those counts.
 * Undone steps wait on a stack until redo appends them or a new edit drops them.
 */
#include "paint/StepHistory.h"

void StepHistory::reset(const AKPaintStepList &list)
{
    m_baseCount = list.size();
    m_baseLast = list.isEmpty() ? nullptr : list.last();
    m_done.clear();
    m_undone.clear();
    m_cleanIndex = 0;
}

qsizetype StepHistory::recordedCount() const
{
    qsizetype count = m_baseCount;
    for (const Edit &edit : m_done)
        count += edit.count;
    return count;
}

std::shared_ptr<AKPaintStep> StepHistory::recordedLast() const
{
    return m_done.isEmpty() ? m_baseLast : m_done.last().last;
}

bool StepHistory::matches(const AKPaintStepList &list) const
{
    const qsizetype count = recordedCount();
    if (list.size() < count)
        return false;
    // Compares one pointer, not the whole list: with a base of 3 and edits of 2 and 4, list.at(8)
    // must be the newest edit's last step.
    return count == 0 || list.at(count - 1) == recordedLast();
}

void StepHistory::restartFrom(const AKPaintStepList &list)
{
    reset(list);
    // No size equals -1, so isClean() stays false until markClean() or reset().
    m_cleanIndex = -1;
}

bool StepHistory::record(const AKPaintStepList &list)
{
    if (!matches(list)) {
        restartFrom(list);
        return false;
    }
    const qsizetype added = list.size() - recordedCount();
    if (added <= 0)
        return false;
    // Saved with 2 edits, one undone, one recorded: the size is 2 again but the edits differ,
    // hence >= below.
    m_done.append(Edit{added, list.last()});
    m_undone.clear();
    // The saved point was among the undone edits: it cannot come back.
    if (m_cleanIndex >= m_done.size())
        m_cleanIndex = -1;
    return true;
}

bool StepHistory::canUndo(const AKPaintStepList &list) const
{
    return !m_done.isEmpty() && matches(list) && list.size() == recordedCount();
}

bool StepHistory::canRedo(const AKPaintStepList &list) const
{
    return !m_undone.isEmpty() && matches(list) && list.size() == recordedCount();
}

bool StepHistory::undo(AKPaintStepList &list)
{
    if (!canUndo(list))
        return false;
    const Edit edit = m_done.takeLast();
    // A list of 9 whose newest edit counts 4 keeps 5; the tail must be copied before the resize
    // drops it.
    const qsizetype keep = list.size() - edit.count;
    m_undone.append(list.mid(keep));
    list.resize(keep);
    return true;
}

AKPaintStepList StepHistory::redo(AKPaintStepList &list)
{
    if (!canRedo(list))
        return {};
    AKPaintStepList steps = m_undone.takeLast();
    list.append(steps);
    m_done.append(Edit{steps.size(), steps.last()});
    return steps;
}

bool StepHistory::isClean(const AKPaintStepList &list) const
{
    return m_cleanIndex == m_done.size() && matches(list) && list.size() == recordedCount();
}
