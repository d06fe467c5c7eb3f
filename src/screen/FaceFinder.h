#pragma once

#include "detect/FaceDetector.h"
#include "paint/AKPaintStep.h"

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AKPaintView;
class QLabel;
class QPushButton;
class QWidget;
class ScreenState;

// Find Faces in the editor: the faces of the open photo painted into the mask as one edit, then
// reviewed: each found region outlined over the canvas, a click on one takes it out again (an
// edit too), painting adds what was missed. The search runs off the main thread while the
// screen is busy. The outlines follow the history: undo and redo bring back the regions of the
// edit they return to.
class FaceFinder : public QObject
{
    Q_OBJECT
public:
    // What the finder works with, handed in by the screen.
    struct Collaborators
    {
        ScreenState *state = nullptr;
        AKPaintView *canvas = nullptr;
        std::function<QImage()> photo;      // upright, full size
        std::function<QImage()> canvasMask; // coverage in green, at the canvas's size
        std::function<QColor()> paintColor;
        // Appends a step to the canvas as one edit of the history.
        std::function<void(std::shared_ptr<AKPaintStep>)> applyEdit;
        std::function<QString(const char *)> text;
        std::function<void(const QString &title, const QString &message)> alert;
    };

    FaceFinder(Collaborators collaborators, QObject *parent = nullptr);
    ~FaceFinder() override;

    void find();
    bool isSearching() const { return m_watcher.isRunning(); }
    // A new photo: no outlines; a search when that choice is remembered.
    void photoTakenIn();
    // The canvas's steps changed (an edit, undo, redo): the outlines follow.
    void historyChanged();

    // Find Faces on every new photo, remembered; off at first.
    static bool searchesEveryNewPhoto();
    static void setSearchesEveryNewPhoto(bool on);

    // The regions outlined now, in fractions of the photo.
    const std::vector<QRectF> &regions() const { return m_regions; }
    // "4 faces found" after a search, empty before; for the information bar.
    QLabel *countLabel(QWidget *parent);
    QPushButton *findButton(QWidget *parent);
    void setLocalizedStrings();

Q_SIGNALS:
    void searchFinished(int faces);
    void regionsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Search
    {
        FaceSearch faces;
        std::shared_ptr<FaceDetector> detector;
        QString error;
    };
    // What an edit of the finder left: the regions it shows and the mask before the search.
    struct Record
    {
        std::weak_ptr<AKPaintStep> step;
        std::vector<QRectF> regions;
        QImage before;
    };

    void searched();
    void remove(size_t region);
    void apply(QImage mask, std::vector<QRectF> regions, QImage before);
    QRectF onCanvas(const QRectF &region) const;
    void showCount();

    Collaborators m_with;
    std::shared_ptr<FaceDetector> m_detector;
    QFutureWatcher<Search> m_watcher;
    qint64 m_searchedPhoto = 0; // the cache key of the photo searched
    std::vector<Record> m_records;
    std::vector<QRectF> m_regions;
    QImage m_before;
    int m_lastCount = -1;
    QPointer<QWidget> m_outlines;
    QPointer<QLabel> m_count;
    QPointer<QPushButton> m_button;
};
