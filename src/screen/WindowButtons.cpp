/*
 * Connects three title bar buttons to the actions on one main window and gives each button its
 * images. The window and the busy state come from callbacks asked at each click, so the object can
 * exist before there is a window; with none, the actions leave windows alone. The zoom asks the
 * busy callback first, and a refused zoom shows as a button held down.
 */
#include "screen/WindowButtons.h"

#include "controls/IMGButton.h"

#include <QMainWindow>

WindowButtons::WindowButtons(Buttons buttons, std::function<QMainWindow *()> window,
                             std::function<bool()> busy, QObject *parent)
    : QObject(parent), m_close(buttons.close), m_minimise(buttons.minimise), m_zoom(buttons.zoom),
      m_window(std::move(window)), m_busy(std::move(busy))
{
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    connect(m_minimise, &QAbstractButton::clicked, this, [this] { minimise(); });
    connect(m_zoom, &QAbstractButton::clicked, this, [this] { zoom(m_zoom); });
}

void WindowButtons::setImages()
{
    const std::pair<IMGButton *, QString> buttons[] = {{m_close, QStringLiteral("close")},
                                                       {m_minimise, QStringLiteral("min")},
                                                       {m_zoom, QStringLiteral("max")}};
    for (const auto &[button, name] : buttons) {
        button->setImgOffState_En(name + QStringLiteral("-normal"));
        button->setImgOnState_En(name + QStringLiteral("-press"));
        button->setImgMouseHover(name + QStringLiteral("-hover"));
    }
}

void WindowButtons::close()
{
    if (QMainWindow *window = m_window())
        window->close();
}

void WindowButtons::minimise()
{
    if (QMainWindow *window = m_window())
        window->showMinimized();
}

void WindowButtons::zoom(QObject *sender)
{
    if (m_busy()) {
        // A button only keeps a checked state once it is checkable, so that is set first.
        if (auto *button = qobject_cast<QAbstractButton *>(sender)) {
            button->setCheckable(true);
            button->setChecked(true);
        }
        return;
    }
    // A checkable button toggles itself before it reports the click, so this undoes that as well
    // as an earlier refused zoom.
    if (auto *button = qobject_cast<QAbstractButton *>(sender))
        button->setChecked(false);
    QMainWindow *window = m_window();
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}
