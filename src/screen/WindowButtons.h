#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class IMGButton;
class QMainWindow;

// The title bar's close, minimise and zoom buttons: their images and what they do to the window.
class WindowButtons : public QObject
{
    Q_OBJECT
public:
    struct Buttons
    {
        IMGButton *close = nullptr;
        IMGButton *minimise = nullptr;
        IMGButton *zoom = nullptr;
    };
    // `window` is the window they act on (null: none yet); while `busy` is true, the zoom waits.
    WindowButtons(Buttons buttons, std::function<QMainWindow *()> window,
                  std::function<bool()> busy, QObject *parent = nullptr);

    // The off, pressed and hover images of each.
    void setImages();
    void close();
    void minimise();
    // Maximises or restores the window; while a rendering runs, the button stays pressed instead.
    void zoom(QObject *sender);

private:
    QPointer<IMGButton> m_close, m_minimise, m_zoom;
    std::function<QMainWindow *()> m_window;
    std::function<bool()> m_busy;
};
