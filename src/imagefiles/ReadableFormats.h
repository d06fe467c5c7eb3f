#pragma once

#include "imagefiles/ImageContainer.h"

#include <QList>
#include <QString>
#include <QStringList>

// The photo formats the program opens, in one table: the open panel's filter, the desktop
// entry's MIME types (checked against it by the install test) and the command line's lists of
// files come from it, so that each offers exactly what decodes.
namespace ReadableFormats {

struct Entry
{
    RasterFormat format;
    QStringList extensions; // lower case, without the dot; the usual one first
    QStringList mimeTypes;
};

const QList<Entry> &all();

// Every extension of the table, lower case.
QStringList extensions();
// Every MIME type of the table, in its order.
QStringList mimeTypes();
// Whether the path's extension, in any letter case, is one of the table's.
bool hasReadableExtension(const QString &path);
// The usual extension of a format ("jpg", "heic"...).
QString usualExtension(RasterFormat format);
// "*.jpg *.JPG *.jpeg ...", for a file dialog's name filter.
QString namePatterns();

} // namespace ReadableFormats
