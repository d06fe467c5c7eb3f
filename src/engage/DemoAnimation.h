#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

// Plays by itself: a brush circles over a detailed picture and the part it has passed turns soft.
class DemoAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit DemoAnimation(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {360, 220}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildPictures();

    QImage m_sharp;
    QImage m_soft;
    QTimer m_timer;
    int m_frame = 0;
};
