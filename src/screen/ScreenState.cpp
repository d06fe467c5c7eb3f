/*
 * Derives the mode afresh from photo, busy flag and tool, so it cannot disagree with them. The
 * setters go through change(), which emits only when the derived mode differs.
 */
#include "screen/ScreenState.h"

ScreenState::ScreenState(QObject *parent) : QObject(parent) {}

ScreenState::Mode ScreenState::mode() const
{
    if (!m_hasPhoto)
        return Mode::NoPhoto;
    if (m_busy)
        return Mode::Busy;
    if (m_tool == ToolPaint)
        return Mode::Painting;
    if (m_tool == ToolErase)
        return Mode::Erasing;
    return Mode::PhotoShown;
}

template <typename F> void ScreenState::change(F &&apply)
{
    // Choosing a tool while busy gives Busy before and after, so nothing is emitted.
    const Mode before = mode();
    apply();
    const Mode after = mode();
    if (after != before)
        Q_EMIT modeChanged(after);
}

void ScreenState::setHasPhoto(bool hasPhoto)
{
    change([&] { m_hasPhoto = hasPhoto; });
}

void ScreenState::setTool(int tool)
{
    change([&] { m_tool = tool; });
}

void ScreenState::setBusy(bool busy)
{
    change([&] { m_busy = busy; });
}
