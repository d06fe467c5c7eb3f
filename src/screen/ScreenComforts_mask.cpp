// The mask's file: saved as a PNG the command line's --mask takes, and loaded back (or from any
// such file) as one undoable edit.
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "effects/FlippedImage.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/SafeFileWriter.h"
#include "l10n/LocalizedFormat.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "paint/StrokeRaster.h"
#include "screen/ExportProgressView.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"
#include "screen/ScreenState.h"
#include "screen/SettingsPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>

namespace {

// The panel deletes itself when it closes, so callers make a new one each time and must not keep
// the pointer. It blocks only the window it belongs to.
QFileDialog *maskPanel(QWidget *window, const char *name, const QString &title)
{
    auto *panel = new QFileDialog(window, title);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    return panel;
}

// Coverage in every channel: any reader sees it, the command line reads its green.
QImage greyFromGreen(QImage mask)
{
    // The loop below writes whole QRgb values, which needs a format of 32 bits per pixel. A null
    // image stays null and has no rows, so it passes through for the caller to detect.
    mask = mask.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < mask.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int c = qGreen(line[x]);
            // A green of 128 becomes the opaque grey 128, 128, 128, whatever red and blue held.
            line[x] = qRgb(c, c, c);
        }
    }
    return mask;
}

} // namespace

void ScreenComforts::saveMask()
{
    if (!canEditMask())
        return;
    const QFileInfo photo(m_s.document->photoPath());
    QFileDialog *panel = maskPanel(m_s.root->window(), "saveMaskPanel", m_s.text("SAVE_MASK"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(m_s.text("MASK_FILES") + QStringLiteral(" (*.png)"));
    panel->setDefaultSuffix(QStringLiteral("png"));
    panel->setDirectory(photo.absolutePath());
    // For a photo named beach.v2.jpg this offers beach.v2-mask.png, as only the last extension is
    // dropped.
    panel->selectFile(photo.completeBaseName() + QStringLiteral("-mask.png"));
    connect(panel, &QFileDialog::fileSelected, this,
            [this](const QString &path) { saveMaskTo(path); });
    // open() returns at once and the answer comes later through fileSelected, when the screen's
    // state may have changed; saveMaskTo() therefore checks canEditMask() again. Cancelling sends
    // no fileSelected, so nothing is written.
    panel->open();
}

QImage ScreenComforts::canvasMask() const
{
    // Transparent parts of the snapshot turn black here, which reads as no coverage.
    return greyFromGreen(FlippedImage::addBackgroundToImage(m_s.canvas->snapshot(), Qt::black));
}

QImage ScreenComforts::photoMask() const
{
    // A canvas without a list counts as one with no steps, so the mask is still rendered at the
    // photo's size.
    const auto steps = m_s.canvas->arrDrawedPoints();
    return greyFromGreen(
        StrokeRaster::render(steps ? *steps : AKPaintStepList(), m_s.document->photo().size()));
}

bool ScreenComforts::saveMaskTo(const QString &path)
{
    if (!canEditMask())
        return false;
    const QImage mask = photoMask();
    QString error;
    // Empty bytes stand for both failures, no mask and no encoding. The writer is then not called,
    // so a file already at the path is not replaced by an empty one.
    const QByteArray bytes = mask.isNull()
                                 ? QByteArray()
                                 : ImageEncoder::encode(mask, ImageFileFormat::PNG, 1.0f, &error);
    ImageWriteResult written =
        bytes.isEmpty() ? ImageWriteResult::failure(error) : SafeFileWriter::writeFile(path, bytes);
    if (written.ok)
        return true;
    m_s.alert(m_s.text("SAVE_MASK"),
              LocalizedFormat::format(m_s.text("ERROR_MASK_NOT_SAVED"), {written.errorString}));
    return false;
}

void ScreenComforts::loadMask()
{
    if (!canEditMask())
        return;
    QFileDialog *panel = maskPanel(m_s.root->window(), "loadMaskPanel", m_s.text("LOAD_MASK"));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(m_s.text("MASK_FILES") + QStringLiteral(" (*.png)"));
    panel->setDirectory(QFileInfo(m_s.document->photoPath()).absolutePath());
    connect(panel, &QFileDialog::fileSelected, this,
            [this](const QString &path) { loadMaskFrom(path); });
    // Like the save panel this does not wait: loadMaskFrom() runs only once a file is chosen, and
    // makes its own check of the state.
    panel->open();
}

bool ScreenComforts::loadMaskFrom(const QString &path)
{
    if (!canEditMask())
        return false;
    // Read as the command line reads a mask: one admitted reading, upright, flattened on black.
    ImageProblem problem;
    QString why;
    QImage mask;
    // Opening, admitting and decoding can each fail. Every failure leaves the mask null with its
    // reason in `why`, so a single test below handles them all.
    if (const auto source = ImageSource::open(path, &problem)) {
        const QSize size = source->uprightSize();
        // The memory needed is judged from the sizes and the format before decode() is called, so
        // a picture that is too large is turned down without being decoded.
        const ImageLimits::Check admitted = ImageLimits::admit(
            source->displayName(), source->storedSize(),
            ImageLimits::maskPeakBytes(source->storedSize(), source->decodedFormat(), size,
                                       source->decodesScaled()),
            QStringLiteral("reading it as a mask"));
        if (admitted.accepted) {
            const ImageSource::Decoded decoded = source->decode();
            mask = decoded.image;
            why = decoded.problem.message;
        } else {
            why = admitted.message;
        }
    } else {
        why = problem.message;
    }
    if (mask.isNull()) {
        // The reason goes to the log only; the alert names just the file.
        qInfo("The mask %s cannot be read: %s", qPrintable(path), qPrintable(why));
        m_s.alert(m_s.text("LOAD_MASK"), LocalizedFormat::format(m_s.text("ERROR_MASK_UNREADABLE"),
                                                                 {QDir::toNativeSeparators(path)}));
        return false;
    }
    // Transparent areas are flattened to black and so count as unpainted. The canvas is touched
    // only from here on, so a failed load leaves the mask and its history as they were.
    applyOperation(AKPaintStep::pictureStep(FlippedImage::addBackgroundToImage(mask, Qt::black),
                                            m_s.brush->color()));
    return true;
}
