#pragma once

#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/ImageProblem.h"
#include "imagefiles/ImageWriteResult.h"
#include "imagefiles/StreamedExport.h"

#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <memory>
#include <optional>
#include <vector>

// One format's side of a banded export (StreamedExport): how the composed rows become the file.
// The driver decodes, composes and hands the rows over on one of three roads; the writer says
// which, and puts the file's pixels together at the end.
class BandWriter
{
public:
    // Rows composed together; band k holds rows [k * kBandHeight, (k + 1) * kBandHeight).
    static constexpr int kBandHeight = 32;

    enum class Road
    {
        InOrder, // each band as soon as it is composed, in order, on one thread (JPEG)
        Strips,  // strips of rows, each by a worker once its rows are composed
        Whole,   // the whole result, held until every band is composed
    };

    // What the driver knows before the first band.
    struct Layout
    {
        const StreamedExport::Job *job = nullptr; // the source, target and writing context
        QSize stored;                             // the rows as they are made
        QImage::Format resultFormat = QImage::Format_RGB32;
        QColorSpace colorSpace; // the decoder's profile, as the whole-picture road's image has it
        QSize dotsPerMeter;
        int sourceOrientation = 1;  // what the stored rows need to show upright
        int writtenOrientation = 1; // the entry the file gets
        int workers = 1;

        // The pixels go into the file as they are made; else upright, turned by turn().
        bool keepsStoredLayout() const
        {
            return !(writtenOrientation == 1 && sourceOrientation != 1);
        }
        int turn() const { return writtenOrientation == 1 ? sourceOrientation : 1; }
    };

    // What finish() gives: the file in place already (or why not), or the encoded pixels for
    // ImageFileWriter::writeEncodedFile (empty, with the reason in `error`, when encoding failed).
    struct Output
    {
        std::optional<ImageWriteResult> written;
        ImageFileWriter::Encoded encoded;
        QString error;
    };

    static std::unique_ptr<BandWriter> make(const Layout &layout);
    virtual ~BandWriter();
    BandWriter(const BandWriter &) = delete;
    BandWriter &operator=(const BandWriter &) = delete;

    virtual Road road() const = 0;
    // Before the first band, with `bandSlots` result bands held at once (0: the whole result):
    // false with the reason in *problem, or with the file's failure in *refused. May throw
    // std::bad_alloc.
    virtual bool start(int bandSlots, ImageProblem *problem,
                       std::optional<ImageWriteResult> *refused);

    // Road::Strips.
    virtual int rowsPerStrip() const { return kBandHeight; }
    virtual int strips() const { return 0; }
    virtual int rowsBefore(int /*strip*/) const { return 0; } // rows above a strip it reads
    virtual int scratches() const { return 2; }               // strips in work at once
    // Strip `strip` from its rows (rows[0] is its first row, rowsBefore() rows above it
    // readable before it) with scratch `scratch`; false with the reason in *problem.
    virtual bool compress(int strip, const uchar *const *rows, qsizetype rowBytes, int scratch,
                          ImageProblem *problem);
    // Rows of the result the writer needs before any strip (a GIF's palette); none by default.
    virtual std::vector<int> rowsAhead() const { return {}; }
    virtual bool takeRowsAhead(const uchar *const *rows, qsizetype rowBytes, ImageProblem *problem);

    // Road::InOrder: whether each band's pixel work is done by the worker completing it
    // (prepare), the writer's thread then only taking it (write).
    virtual bool prepares() const { return false; }
    virtual bool prepare(int slot, const QImage &rows, ImageProblem *problem);
    virtual bool write(int slot, const QImage &rows, ImageProblem *problem);

    // After start() failed: the file cannot say how its pixels are turned (no metadata could be
    // written), which only the whole-picture road answers, by writing upright pixels; or its
    // metadata, written before the pixels, depends on what a mask file not yet decoded paints.
    virtual bool needsWholePicture() const { return false; }
    // Once every band is made: a failure of the file written so far, which stands over any
    // other.
    virtual std::optional<ImageWriteResult> refused() const { return std::nullopt; }
    // The work's scratch memory goes (before the file is put together).
    virtual void workDone() {}
    // The file's pixels; `whole` is the result on Road::Whole.
    virtual Output finish(QImage whole) = 0;

protected:
    explicit BandWriter(const Layout &layout) : m_layout(layout) {}

    const Layout m_layout;
};
