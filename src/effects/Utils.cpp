/*
 * Hands out the one shared utility object and converts points between canvas units and fractions
 * of the canvas size.
 */
#include "effects/Utils.h"

Utils &Utils::sharedUtils()
{
    static Utils instance;
    return instance;
}

QPointF Utils::convertedPointToPercentBase(QPointF point, QSizeF contanerSize) const
{
    return {point.x() / contanerSize.width(), point.y() / contanerSize.height()};
}

QPointF Utils::convertedPointToFrameBase(QPointF point, QSizeF contanerSize) const
{
    return {point.x() * contanerSize.width(), point.y() * contanerSize.height()};
}
