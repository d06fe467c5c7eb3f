#pragma once

#include <QString>
#include <QWidget>

class FileDraggingViewDelegate
{
public:
    virtual ~FileDraggingViewDelegate() = default;
    virtual void photoDraggedWithPath(const QString &path) = 0;
};

// Drop target for photos: highlights while an acceptable drag hovers and hands each image
// file of a drop to its delegate in turn.
class FileDraggingView : public QWidget
{
    Q_OBJECT
public:
    explicit FileDraggingView(QWidget *parent = nullptr);

    FileDraggingViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(FileDraggingViewDelegate *delegate) { m_delegate = delegate; }
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool highlighted);

    // A file is taken when its content type is, or inherits, an image type.
    static bool isImageFile(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FileDraggingViewDelegate *m_delegate = nullptr;
    bool m_isHighlighted = false;
};
