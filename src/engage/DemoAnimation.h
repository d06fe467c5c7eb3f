#pragma once

#include "engage/DemoFrames.h"

#include <QTimer>
#include <QWidget>
#include <memory>

// Plays the tips animation by itself while it is shown; the frames are made on first showing,
// at the screen's pixel ratio.
class DemoAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit DemoAnimation(QWidget *parent = nullptr);

    static constexpr QSize kSize{360, 240};
    QSize sizeHint() const override { return kSize; }

    int currentFrame() const { return m_frame; }
    const DemoFrames *frames() const { return m_frames.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ensureFrames();
    void advance();

    std::unique_ptr<DemoFrames> m_frames;
    QImage m_shown;
    QTimer m_timer;
    int m_frame = 0;
};
