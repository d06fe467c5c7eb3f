/*
 * Searches the open photo for faces on a worker thread and paints them into the mask as one edit.
 * find() marks the screen busy and starts the worker; searched() takes the result back on this
 * object's thread, scales the faces to fractions of the photo and passes them to apply(). Each
 * edit leaves a record tied to its paint step, and historyChanged() rebuilds the shown regions
 * from these records, so the canvas's step list decides what is outlined. A click caught by the
 * event filter goes to remove(), which ends in apply() as well.
 */
#include "screen/FaceFinder.h"

#include "detect/FaceRegions.h"
#include "l10n/LocalizedFormat.h"
#include "paint/AKPaintView.h"
#include "screen/RememberedSettings.h"
#include "screen/ScreenState.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtConcurrent>

namespace {

// The found regions drawn over the canvas, letting every mouse event through to it.
class FaceOutlines : public QWidget
{
public:
    // Reads the finder's own vector through a pointer, so a change shows only after the next
    // update().
    FaceOutlines(QWidget *canvas, const std::vector<QRectF> *regions)
        : QWidget(canvas), m_regions(regions)
    {
        setObjectName(QStringLiteral("faceOutlines"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(canvas->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        for (const QRectF &region : *m_regions) {
            // Regions are fractions: on a canvas 800 wide, x 0.25 and width 0.5 give 200 and 400.
            const QRectF shown(region.x() * width(), region.y() * height(),
                               region.width() * width(), region.height() * height());
            // Dark under light: visible on any photo.
            painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
            painter.drawEllipse(shown);
            painter.setPen(QPen(QColor(255, 214, 64), 1.5, Qt::DashLine));
            painter.drawEllipse(shown);
        }
    }

private:
    const std::vector<QRectF> *m_regions;
};

// A gray mask comes out with the same value in red, green and blue, so the green channel, which
// carries the coverage, holds it.
QImage coverage(const QImage &mask)
{
    return mask.convertToFormat(QImage::Format_RGB32);
}

} // namespace

FaceFinder::FaceFinder(Collaborators collaborators, QObject *parent)
    : QObject(parent), m_with(std::move(collaborators))
{
    connect(&m_watcher, &QFutureWatcher<Search>::finished, this, &FaceFinder::searched);
    m_with.canvas->installEventFilter(this);
    m_outlines = new FaceOutlines(m_with.canvas, &m_regions);
    m_outlines->hide();
}

FaceFinder::~FaceFinder()
{
    // Blocks until a running search ends, since a QtConcurrent::run task cannot be cancelled once
    // it has started.
    m_watcher.waitForFinished();
}

bool FaceFinder::searchesEveryNewPhoto()
{
    return RememberedSettings::flag(RememberedSettings::kFindFacesOnOpen).value_or(false);
}

void FaceFinder::setSearchesEveryNewPhoto(bool on)
{
    RememberedSettings::setValue(RememberedSettings::kFindFacesOnOpen, on);
}

void FaceFinder::find()
{
    ScreenState *state = m_with.state;
    // A call during a search or other work is dropped, not queued.
    if (isSearching() || !state->hasPhoto() || state->isBusy())
        return;
    const QImage photo = m_with.photo();
    if (photo.isNull())
        return;
    // searched() compares this key to tell whether the photo is still the same. photo() must
    // therefore keep returning the same shared image; a new copy of its pixels would have another
    // key and the result would be dropped.
    m_searchedPhoto = photo.cacheKey();
    state->setBusy(true);
    // The cascades are read on the first search, off the main thread like the search itself.
    m_watcher.setFuture(QtConcurrent::run([photo, detector = m_detector]() mutable {
        // The worker touches only its own copies of photo and detector. A detector loaded here
        // travels back in the result, and searched() stores it.
        Search search;
        if (!detector)
            detector = FaceDetector::loadConfigured(&search.error);
        if (detector)
            search.faces = detector->find(photo);
        search.detector = detector;
        return search;
    }));
}

void FaceFinder::searched()
{
    m_with.state->setBusy(false);
    const Search search = m_watcher.result();
    // Kept before the photo check, so the loaded cascades serve the next search even when these
    // faces are dropped. After a failed load the member stays null and the next search tries
    // again.
    if (search.detector)
        m_detector = search.detector;
    const QImage photo = m_with.photo();
    // Another photo came in meanwhile: these faces are not its.
    if (photo.cacheKey() != m_searchedPhoto || !m_with.state->hasPhoto())
        return;
    // A loading error takes precedence over the search's own problem. Either one ends here, with
    // the count unchanged and no searchFinished.
    const QString why = search.error.isEmpty() ? search.faces.problem.message : search.error;
    if (!why.isEmpty()) {
        m_with.alert(m_with.text("FIND_FACES"),
                     LocalizedFormat::format(m_with.text("ERROR_FACES_UNAVAILABLE"), {why}));
        return;
    }
    std::vector<QRectF> regions;
    const QSizeF size = search.faces.photoSize;
    for (const QRectF &ellipse :
         FaceRegions::ellipsesAround(search.faces.boxes, FaceRegions::defaultGrowth))
        regions.emplace_back(ellipse.x() / size.width(), ellipse.y() / size.height(),
                             ellipse.width() / size.width(), ellipse.height() / size.height());
    // Zero faces still update the count and emit the signal, but add no edit to the history.
    m_lastCount = int(regions.size());
    showCount();
    if (!regions.empty()) {
        const QImage before = m_with.canvasMask();
        QImage mask = before.convertToFormat(QImage::Format_Grayscale8);
        std::vector<QRectF> onMask;
        for (const QRectF &region : regions)
            onMask.push_back(onCanvas(region));
        FaceRegions::paint(mask, onMask, m_with.canvas->size());
        apply(mask, regions, before);
    }
    Q_EMIT searchFinished(m_lastCount);
}

// The record goes in before applyEdit, so a historyChanged() set off by the edit already finds it.
// The record holds the step weakly and does not keep it alive.
void FaceFinder::apply(QImage mask, std::vector<QRectF> regions, QImage before)
{
    std::shared_ptr<AKPaintStep> step =
        AKPaintStep::pictureStep(coverage(mask), m_with.paintColor());
    m_records.push_back({step, std::move(regions), std::move(before)});
    m_with.applyEdit(std::move(step));
    historyChanged();
}

void FaceFinder::remove(size_t index)
{
    // The region goes back to what the mask held before the search, where no other region is.
    const QImage current = m_with.canvasMask();
    QImage mask = coverage(current);
    QPainterPath gone;
    gone.addEllipse(onCanvas(m_regions[index]));
    QPainterPath kept;
    std::vector<QRectF> remaining;
    for (size_t i = 0; i < m_regions.size(); ++i) {
        if (i == index)
            continue;
        remaining.push_back(m_regions[i]);
        kept.addEllipse(onCanvas(m_regions[i]));
    }
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        // Lets canvas coordinates be used on the mask: a mask 1600 wide on a canvas 800 wide gives
        // a factor of 2.
        painter.scale(double(mask.width()) / m_with.canvas->width(),
                      double(mask.height()) / m_with.canvas->height());
        // Where two regions overlap, the shared part stays painted. Strokes made since the search
        // survive outside the clip; inside it they give way to the earlier mask.
        painter.setClipPath(gone.subtracted(kept));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(QPointF(), QSizeF(m_with.canvas->size())), coverage(m_before),
                          m_before.rect());
    }
    // The mask from before the search is passed on, so later removals restore from it too.
    apply(mask, std::move(remaining), m_before);
}

void FaceFinder::historyChanged()
{
    // The regions of the latest finder edit still in the list; painting after it keeps them.
    m_regions.clear();
    m_before = QImage();
    const AKPaintStepList &steps = *m_with.canvas->arrDrawedPoints();
    bool found = false;
    // Newest first, and the first step with a record wins. With a search, a stroke and a removal
    // in the list, the removal's regions show; once it is undone, the stroke has no record and the
    // search's regions return. A record with no regions left also ends the loop, so older edits
    // stay hidden.
    for (auto step = steps.crbegin(); step != steps.crend() && !found; ++step) {
        for (const Record &record : m_records) {
            if (record.step.lock() == *step) {
                m_regions = record.regions;
                m_before = record.before;
                found = true;
                break;
            }
        }
    }
    // An undone step keeps its record as long as something still holds the step, so a redo can
    // find its regions again.
    std::erase_if(m_records, [](const Record &record) { return record.step.expired(); });
    if (m_outlines) {
        m_outlines->setGeometry(m_with.canvas->rect());
        m_outlines->setVisible(!m_regions.empty());
        m_outlines->update();
    }
    Q_EMIT regionsChanged();
}

void FaceFinder::photoTakenIn()
{
    // Records go first, so historyChanged() finds no regions even if old steps are still listed.
    // The search comes last, after the count is reset to -1, meaning not searched.
    m_records.clear();
    m_lastCount = -1;
    showCount();
    historyChanged();
    if (searchesEveryNewPhoto())
        find();
}

QRectF FaceFinder::onCanvas(const QRectF &region) const
{
    const QSizeF size = m_with.canvas->size();
    return QRectF(region.x() * size.width(), region.y() * size.height(),
                  region.width() * size.width(), region.height() * size.height());
}

bool FaceFinder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_with.canvas && event->type() == QEvent::Resize && m_outlines)
        m_outlines->setGeometry(m_with.canvas->rect());
    if (watched == m_with.canvas && event->type() == QEvent::MouseButtonPress &&
        !m_regions.empty() && !m_with.state->isBusy()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            const QPointF at = press->position();
            // The region under the pointer that was found last, as it is drawn on top.
            for (size_t i = m_regions.size(); i-- > 0;) {
                // The index is tested before it is decremented: three regions are visited as 2, 1,
                // 0, without the unsigned value wrapping.
                if (FaceRegions::contains(onCanvas(m_regions[i]), at)) {
                    // remove() rebuilds m_regions, so the loop must not go on. Returning true
                    // keeps the press from the canvas, while a press outside the regions still
                    // reaches it for painting.
                    remove(i);
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

QLabel *FaceFinder::countLabel(QWidget *parent)
{
    // Made once: later calls return the same label and ignore their parent, unless the label has
    // been deleted in between.
    if (!m_count) {
        m_count = new QLabel(parent);
        m_count->setObjectName(QStringLiteral("txtFacesFound"));
        m_count->setStyleSheet(QStringLiteral("color: #ffd640;"));
        showCount();
    }
    return m_count;
}

QPushButton *FaceFinder::findButton(QWidget *parent)
{
    if (!m_button) {
        m_button = new QPushButton(parent);
        m_button->setObjectName(QStringLiteral("btnFindFaces"));
        m_button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #e6e6ea; background: #34343d; border: 1px solid #4a4a55;"
            " border-radius: 6px; padding: 4px 12px; }"
            "QPushButton:hover { background: #41414b; }"
            "QPushButton:pressed { background: #5b5fc7; }"
            "QPushButton:disabled { color: #7a7a84; }"));
        connect(m_button, &QPushButton::clicked, this, &FaceFinder::find);
        setLocalizedStrings();
    }
    return m_button;
}

void FaceFinder::setLocalizedStrings()
{
    if (m_button) {
        m_button->setText(m_with.text("FIND_FACES"));
        m_button->setAccessibleName(m_with.text("FIND_FACES"));
    }
    // The text is built again from the stored count, so a language change needs no new search.
    showCount();
}

void FaceFinder::showCount()
{
    if (!m_count)
        return;
    // -1 gives an empty text and 1 the singular; 0 and 4 both use the plural with the number
    // filled in.
    m_count->setText(m_lastCount < 0    ? QString()
                     : m_lastCount == 1 ? m_with.text("FACE_FOUND_ONE")
                                        : LocalizedFormat::format(m_with.text("FACES_FOUND"),
                                                                  {QString::number(m_lastCount)}));
    m_count->setAccessibleName(m_count->text());
}
