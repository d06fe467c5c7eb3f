/*
 * Takes file drags over a widget, frames the widget while an acceptable one hovers, and passes
 * dropped image files to a delegate. Entering sets the highlight flag, leaving or dropping clears
 * it, and painting only reads it. The drop tests its files again instead of relying on the result
 * from entering.
 */
#include "screen/FileDraggingView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QUrl>

FileDraggingView::FileDraggingView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void FileDraggingView::setHighlighted(bool highlighted)
{
    // Returning early on an unchanged value saves a repaint.
    if (m_isHighlighted == highlighted)
        return;
    m_isHighlighted = highlighted;
    update();
}

bool FileDraggingView::isImageFile(const QString &path)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path);
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    // The ancestors catch a type whose own name lacks the image/ prefix but which derives from one
    // that has it.
    const QStringList parents = type.allAncestors();
    return std::any_of(parents.begin(), parents.end(),
                       [](const QString &p) { return p.startsWith(QLatin1String("image/")); });
}

static QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

void FileDraggingView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    // localFiles leaves out remote URLs, so differing counts reveal one: two files and a web link
    // give 3 URLs but 2 paths, and the drag is refused. The empty check is needed because all_of
    // is true for an empty list.
    const QStringList files = localFiles(mime);
    // One file that is not an image refuses the whole drag.
    const bool allImages = !files.isEmpty() && mime->urls().size() == files.size() &&
                           std::all_of(files.begin(), files.end(), isImageFile);
    setHighlighted(allImages);
    if (allImages)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDraggingView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHighlighted(false);
    QWidget::dragLeaveEvent(event);
}

void FileDraggingView::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (mime->hasUrls() && m_delegate) {
        for (const QString &file : localFiles(mime)) {
            if (isImageFile(file))
                m_delegate->photoDraggedWithPath(file);
        }
    }
    setHighlighted(false);
    event->acceptProposedAction();
}

void FileDraggingView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_isHighlighted)
        return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::Highlight), 6);
    p.setPen(pen);
    // A 6 wide pen is centred on its line, so insetting by 3 keeps the whole frame inside the
    // widget: 200 by 100 gives a 194 by 94 rectangle at 3,3.
    p.drawRect(rect().adjusted(3, 3, -3, -3));
}
