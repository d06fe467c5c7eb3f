#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// A borderless, transparent window whose content view is clipped to a rectangle with rounded
// corners. Without a compositor the corners are cut from the window's shape instead, so they
// never show as black.
class VAVRoundWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 20.0;

    // Borderless whatever style is asked for.
    explicit VAVRoundWindow(const QRect &contentRect, Qt::WindowFlags styleMask = Qt::Window,
                            QWidget *parent = nullptr);

    // Any style asked for becomes borderless.
    void setStyleMask(Qt::WindowFlags styleMask);

    QWidget *contentView() const { return m_contentView; }
    // Installs the view as the window's content, filling it, clipped to the rounded corners.
    void setContentView(QWidget *view);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateCorners();

    QPointer<QWidget> m_contentView;
    QWidget *m_corners = nullptr;
};
