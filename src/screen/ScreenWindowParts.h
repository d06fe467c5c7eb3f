#pragma once

#include <QList>

class IMGButton;
class QWidget;

// What the window dresses on the editing screen: the layers behind the header and the photo, the
// title area, and the photo buttons (which show dimmed images while disabled).
struct ScreenWindowParts
{
    QWidget *background = nullptr;
    QWidget *photoBackground = nullptr;
    QWidget *titleArea = nullptr;
    QWidget *header = nullptr;
    QList<IMGButton *> photoButtons;
};
