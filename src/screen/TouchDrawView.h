#pragma once

#include <QWidget>

// Lies under the paint canvas over the photo; tells the screen when the mouse enters or
// leaves the photo while the canvas is hidden. Draws nothing.
class TouchDrawView : public QWidget
{
    Q_OBJECT
public:
    explicit TouchDrawView(QWidget *parent = nullptr);

Q_SIGNALS:
    void pointerEntered();
    void pointerLeft();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
