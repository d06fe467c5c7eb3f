#pragma once

#include <QtGlobal>

// Bytes of one value of each TIFF field type; 0 for a type classic TIFF does not have.
inline int tiffTypeBytes(quint16 type)
{
    static const int bytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof bytes / sizeof *bytes ? bytes[type] : 0;
}
