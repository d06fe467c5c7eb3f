#pragma once

#include "engage/LinkOpener.h"

#include <QList>
#include <QUrl>

// Stands for the desktop at the link boundary: records every link it is asked to open and
// answers as told, so a test can show what happens when nothing opens a link.
struct RecordingOpener
{
    QList<QUrl> opened;
    bool succeeds = true;

    void reset()
    {
        opened.clear();
        succeeds = true;
    }
    LinkOpener opener()
    {
        return [this](const QUrl &url) {
            opened << url;
            return succeeds;
        };
    }
};
