#pragma once

#include "paint/AKPaintStep.h"

#include <QVariantList>
#include <memory>

// The ordered steps painted since the canvas was last cleared. The list is handed out and
// taken in by reference, never copied, so the editing screen's saved list is the live one.
class AKPaintSession
{
public:
    AKPaintSession();
    // nullptr when an element is not a valid step array form.
    static std::shared_ptr<AKPaintSession> initWithDataArray(const QVariantList &dataArray);

    void addStep(std::shared_ptr<AKPaintStep> step);
    // Empties the current list object; holders of that list see it empty too.
    void clear();

    const std::shared_ptr<AKPaintStepList> &steps() const { return m_steps; }
    // Shares `steps` itself; a null list stands for a new empty one.
    void setSteps(std::shared_ptr<AKPaintStepList> steps);

    QVariantList dataArray() const;
    // Refuses the whole input (false, session unchanged) if any element is not a valid
    // step array form; otherwise clears and appends one step per element.
    bool setDataArray(const QVariantList &dataArray);

private:
    std::shared_ptr<AKPaintStepList> m_steps;
};
