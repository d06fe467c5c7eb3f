#pragma once

#include "imagefiles/BandWriter.h"
#include "imagefiles/ImageFileWriter.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

// The metadata of a file whose pixels are streamed into it before they all exist, worked out
// before the first of them on a sample file that has every part of the real one but its pixel
// data: the metadata's writing (ImageFileWriter::withMetadata) sees the same header, so it gives
// the same blocks, warnings and notices, and searches the same blocks for pictures.
namespace StreamedExportMetadata {

struct Sample
{
    QByteArray file; // the sample with its metadata
    QStringList warnings;
    MetadataTransferNotices notices;
    std::optional<ImageWriteResult> failure; // nothing can be written
    bool needsWholePicture = false;          // no entry can say how the pixels are turned
    bool needsDecodedMask = false;           // the metadata depends on what the mask paints
};

// `sample` as the file the layout's writer streams (its size and orientation entry). A mask
// file not yet decoded or rows not yet drawn (StreamedExport::paintedLearntLate) leave open whether
// anything is painted, on which the people's metadata depends: where it does, the sample says so
// (Sample::needsDecodedMask).
Sample withMetadata(const BandWriter::Layout &layout, const ImageFileWriter::Encoded &sample);

} // namespace StreamedExportMetadata
