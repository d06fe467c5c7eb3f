/*
 * Turns changes of the document and strokes on the canvas into requests to the preview controller.
 * Document signals and requestSoon() pass through later(), which runs requestNow() from the main
 * loop, while a stroke goes to the controller directly. Both kinds of request first clear the
 * document's last export, and neither asks for anything while the photo or the mask is null.
 */
#include "screen/PreviewDriver.h"

#include "document/EditorDocument.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewController.h"
#include "screen/ScreenState.h"

#include <QApplication>
#include <QPointer>
#include <QThreadPool>

// Only defers a request to a later turn of the main loop; nothing is filtered on it.
static QThreadPool &previewRequestQueue()
{
    // Owned by qApp, so the application object must exist before the first call and deletes the
    // pool at its end.
    static QThreadPool *queue = new QThreadPool(qApp);
    return *queue;
}

PreviewDriver::PreviewDriver(Sources sources, QObject *parent) : QObject(parent), m_s(sources)
{
    connect(m_s.document, &EditorDocument::stepsKept, this, &PreviewDriver::documentChanged);
    connect(m_s.document, &EditorDocument::photoChanged, this, &PreviewDriver::documentChanged);
}

void PreviewDriver::documentChanged()
{
    later(true);
}

void PreviewDriver::requestSoon()
{
    later(false);
}

void PreviewDriver::later(bool unlessOvertaken)
{
    const quint64 scheduled = ++m_scheduled;
    const quint64 newest = m_s.preview->newestRequest();
    QPointer<PreviewDriver> self(this);
    previewRequestQueue().start([self, scheduled, newest, unlessOvertaken] {
        QMetaObject::invokeMethod(
            qApp,
            [self, scheduled, newest, unlessOvertaken] {
                if (!self)
                    return;
                // A document change scheduled as 4 gives way if requestSoon() has since scheduled
                // 5, or if the controller has a newer request. One composition is then made
                // instead of two. Calls from requestSoon() skip this test.
                if (unlessOvertaken && (self->m_scheduled != scheduled ||
                                        self->m_s.preview->newestRequest() != newest))
                    return;
                self->requestNow();
            },
            Qt::QueuedConnection);
    });
}

void PreviewDriver::drawMask()
{
    // The canvas's picture is boundsSize() truncated; the steps are drawn at that size on the
    // CPU rather than read back from the GL canvas after every stroke.
    const QSizeF bounds = m_s.canvas->boundsSize();
    // Without a list of steps an empty one is drawn, so the mask does not keep old strokes.
    const auto steps = m_s.canvas->arrDrawedPoints();
    m_s.preview->drawMask(steps ? *steps : AKPaintStepList(),
                          QSize(int(bounds.width()), int(bounds.height())));
}

void PreviewDriver::requestForStroke()
{
    m_s.document->setLastExport(QImage());
    drawMask();
    if (m_s.preview->photo().isNull() || m_s.preview->mask().isNull())
        return;
    m_s.preview->requestForStroke(m_s.document->settings());
}

void PreviewDriver::requestNow()
{
    m_s.document->setLastExport(QImage());
    // Without a tool the canvas is not read, and the controller's present mask is used.
    if (m_s.state->hasTool())
        drawMask();
    if (m_s.preview->photo().isNull() || m_s.preview->mask().isNull())
        return;
    m_s.preview->request(m_s.document->settings());
}
