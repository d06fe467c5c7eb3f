#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Something of the source's metadata an export left out, and why, as a language table's key
// with its arguments ({0}, {1}, ...), so that the editor says it in the user's language.
struct MetadataTransferNotice
{
    QString key;           // "METADATA_LEFT_OUT_LONG_VALUES"
    QStringList arguments; // in the order of the text's placeholders
    QString text;          // the same in English, as the warnings and the log have it
};

using MetadataTransferNotices = QList<MetadataTransferNotice>;
