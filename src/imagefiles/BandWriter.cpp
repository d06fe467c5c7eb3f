/*
 * Chooses the writer for a target format and gives the optional steps of a banded export their
 * default bodies. These do nothing and report success, so a writer overrides only the steps its
 * road uses; road() and finish() have no default.
 */
#include "imagefiles/BandWriter.h"

#include "imagefiles/BmpBandWriter.h"
#include "imagefiles/GifBandWriter.h"
#include "imagefiles/JpegBandWriter.h"
#include "imagefiles/PngBandWriter.h"
#include "imagefiles/TiffBandWriter.h"

std::unique_ptr<BandWriter> BandWriter::make(const Layout &layout)
{
    // The job must be set, as it is read without a check.
    switch (layout.job->target.format) {
    case ImageFileFormat::JPEG:
        return std::make_unique<JpegBandWriter>(layout);
    case ImageFileFormat::TIFF:
        return std::make_unique<TiffBandWriter>(layout);
    case ImageFileFormat::PNG:
        return std::make_unique<PngBandWriter>(layout);
    case ImageFileFormat::GIF:
        return std::make_unique<GifBandWriter>(layout);
    case ImageFileFormat::BMP:
        return std::make_unique<BmpBandWriter>(layout);
    }
    // Reached only by a value outside the listed formats, so callers can get null.
    return nullptr;
}

BandWriter::~BandWriter() = default;

// Leaves both output arguments untouched, as there is no failure to report.
bool BandWriter::start(int, ImageProblem *, std::optional<ImageWriteResult> *)
{
    return true;
}

bool BandWriter::compress(int, const uchar *const *, qsizetype, int, ImageProblem *)
{
    return true;
}

bool BandWriter::takeRowsAhead(const uchar *const *, qsizetype, ImageProblem *)
{
    return true;
}

bool BandWriter::prepare(int, const QImage &, ImageProblem *)
{
    return true;
}

bool BandWriter::write(int, const QImage &, ImageProblem *)
{
    return true;
}
