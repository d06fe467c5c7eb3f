#pragma once

#include "screen/DetailPreview.h"
#include "screen/ZoomState.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class AKPaintView;
class CoreFilterObject;
class EditorDocument;
class ImageView;
class PreviewController;
class QLabel;
class QWheelEvent;
class ScreenState;

// The zoom and pan of the editing screen. In the fitted view (the default, and after every new
// photo) the screen's views keep the fitted frame as the screen lays them out. Zoomed, the
// before and after views and the tracking view cover the visible part of the preview area, the
// canvas shows its picture (still at the fitted size, so the mask and the strokes stay as they
// are) magnified over the whole picture frame, and the views show the visible part of the
// fitted images magnified, with the full-resolution detail laid over it once computed.
//
// Input: the wheel zooms around the pointer (a mouse wheel, with or without Ctrl; a touchpad's
// scroll pans unless Ctrl is held); dragging with the middle button, or with the left button
// while the space bar is held, pans. The space bar is watched on the screen's view, so a text
// field that takes it keeps it.
class ZoomController : public QObject
{
    Q_OBJECT
public:
    // What the zoom works on, handed in by the screen.
    struct Surface
    {
        QWidget *root = nullptr; // the screen's view, where the space bar is watched
        QWidget *area = nullptr; // the preview area the views lie in
        ImageView *before = nullptr;
        ImageView *after = nullptr;
        QWidget *tracking = nullptr; // the view that tracks the pointer over the photo
        AKPaintView *canvas = nullptr;
        const EditorDocument *document = nullptr;
        const PreviewController *preview = nullptr;
        const ScreenState *state = nullptr;
        std::function<QString(const char *key)> text;
        // Puts the zoom readout into the photo's information bar, beside the photo's size.
        std::function<void(QWidget *readout)> placeReadout;
    };

    explicit ZoomController(Surface surface, QObject *parent = nullptr);
    ~ZoomController() override;

    const ZoomState &state() const { return m_state; }
    bool isZoomed() const { return !m_state.isFit(); }
    bool isPanning() const { return m_panning; }
    bool isSpaceHeld() const { return m_spaceHeld; }

    // The screen laid its views over the fitted photo (a new photo, a new area size): a new
    // photo is shown fitted, a zoomed view is laid out again over the new area.
    void pictureFitted();
    // The zoom readout in the photo's information bar, in the current language.
    void setLocalizedStrings();
    QLabel *readout() const { return m_readout; }

    // --- commands ---
    void fit();
    // Around the centre of the preview area.
    void zoomTo(double scale);
    void zoomIn();
    void zoomOut();
    // Around an area point (the pointer).
    void zoomAround(double scale, QPointF areaPoint);
    void panBy(QPointF delta);

    // What the after and before views show when fitted: the last images the screen gave them.
    const QImage &fittedAfter() const { return m_fittedAfter; }
    const QImage &fittedBefore() const { return m_fittedBefore; }

    // --- the full-resolution detail of a zoomed view ---
    DetailPreview *detailPreview() const { return m_detail; }
    // The picture the detail is made from at the current zoom: the photo from 100 % up, below
    // it the photo scaled to the zoom.
    QSize pictureSize() const;
    // The part of that picture the visible part shows, in its pixels.
    QRect detailRegion() const;
    // The detail shown last (it may belong to another part or zoom; shown where it fits).
    const DetailPreview::Detail &shownDetail() const { return m_shown; }

Q_SIGNALS:
    // The scale or the visible part changed.
    void viewChanged();
    // A detail reached the views.
    void detailShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool canZoom() const;
    void changed(const ZoomState &before);
    void layOut();
    void showImages();
    void showImage(ImageView *view);
    // The visible part of a fitted image magnified to it (device pixels), the detail (of the
    // composite, or of the photo for `unedited`) laid over it where it fits the zoom.
    QImage assembled(const QImage &fitted, bool unedited) const;
    bool detailFits(const DetailPreview::Detail &detail) const;
    // Where a region of the picture shows, in the area's points.
    QRectF areaRectOf(const QRect &pictureRegion) const;
    void capturePreview();
    void requestDetail();
    void detailReady(const DetailPreview::Detail &detail);
    void setViewImage(ImageView *view, const QImage &image);
    void viewImageChanged(ImageView *view);
    // The area and the views over it, whose pointer events pan and zoom.
    QList<QWidget *> pointerViews() const;
    bool wheel(QWheelEvent *event, QWidget *view);
    void setSpaceHeld(bool held);
    void beginPan(QPointF globalPoint, Qt::MouseButton button);
    void endPan();
    void updateCanvasCursor();

    Surface m_s;
    ZoomState m_state;
    qint64 m_photoKey = 0;
    QImage m_fittedAfter;
    QImage m_fittedBefore;
    bool m_settingImages = false;

    QPointer<QLabel> m_readout;
    DetailPreview *m_detail;
    DetailPreview::Detail m_shown;
    // The mask and settings of the newest live preview, which the detail follows.
    QImage m_mask;
    std::shared_ptr<const CoreFilterObject> m_settings;

    bool m_spaceHeld = false;
    bool m_panning = false;
    Qt::MouseButton m_panButton = Qt::NoButton;
    QPointF m_panFrom;
};
