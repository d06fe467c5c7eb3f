#pragma once

#include "screen/MainScreenVC.h"

#include <QString>
#include <QWidget>

// A view of the screen found as a user's tools find it: by its object name, anywhere in the
// screen's window (the title bar's buttons included). Null when there is none of that type.
template <class T = QWidget> T *part(MainScreenVC *screen, const char *name)
{
    if (!screen || !screen->isViewLoaded())
        return nullptr;
    QWidget *root = screen->view()->window();
    if (auto *self = qobject_cast<T *>(root); self && self->objectName() == QLatin1String(name))
        return self;
    return root->findChild<T *>(QString::fromLatin1(name));
}
