/*
 * Keeps a shared list of steps, which is never null, and converts it to and from nested variant
 * lists. Input is first read into a local list, so a bad element leaves the session untouched.
 */
#include "paint/AKPaintSession.h"

AKPaintSession::AKPaintSession() : m_steps(std::make_shared<AKPaintStepList>()) {}

std::shared_ptr<AKPaintSession> AKPaintSession::initWithDataArray(const QVariantList &dataArray)
{
    auto session = std::make_shared<AKPaintSession>();
    if (!session->setDataArray(dataArray))
        return nullptr;
    return session;
}

void AKPaintSession::addStep(std::shared_ptr<AKPaintStep> step)
{
    m_steps->append(std::move(step));
}

void AKPaintSession::clear()
{
    m_steps->clear();
}

void AKPaintSession::setSteps(std::shared_ptr<AKPaintStepList> steps)
{
    m_steps = steps ? std::move(steps) : std::make_shared<AKPaintStepList>();
}

QVariantList AKPaintSession::dataArray() const
{
    QVariantList list;
    list.reserve(m_steps->size());
    // The explicit QVariant keeps each step as one nested element; appending the bare list would
    // merge its values into the outer list.
    for (const std::shared_ptr<AKPaintStep> &step : *m_steps)
        list.append(QVariant(step->data()));
    return list;
}

bool AKPaintSession::setDataArray(const QVariantList &dataArray)
{
    AKPaintStepList read;
    read.reserve(dataArray.size());
    for (const QVariant &element : dataArray) {
        if (element.typeId() != QMetaType::QVariantList)
            return false;
        std::shared_ptr<AKPaintStep> step = AKPaintStep::initWithData(element.toList());
        if (!step)
            return false;
        read.append(std::move(step));
    }
    // Refills the same list object instead of swapping it, so holders of the pointer see the new
    // steps.
    clear();
    for (std::shared_ptr<AKPaintStep> &step : read)
        addStep(std::move(step));
    return true;
}
