/*
 * Sets up a flat push button with a pointing-hand cursor.
 */
#include "controls/HoverButton.h"

HoverButton::HoverButton(QWidget *parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
}
