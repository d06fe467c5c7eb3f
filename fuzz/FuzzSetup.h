#pragma once

// Included once by each target, which then defines only LLVMFuzzerTestOneInput.
// What every target does once: an application object (image plug-ins are found through it),
// the logs kept quiet (a fuzzer's inputs are broken on purpose), and a memory budget small
// enough that no single input may take more than a fraction of the fuzzer's limit.
#include "imagefiles/ImageLimits.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>

inline void setUpFuzzing(int *argc, char ***argv)
{
    // The application object lives as long as the process: libFuzzer leaves through exit(),
    // after which destroying it would run into Qt's own torn-down statics.
    static int arguments = *argc;
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    app = new QCoreApplication(arguments, *argv);
    ImageLimits::configure();
    QImageReader::setAllocationLimit(256);
    ImageLimits::setAvailableMemoryForTesting(qint64(512) << 20);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setUpFuzzing(argc, argv);
    return 0;
}
