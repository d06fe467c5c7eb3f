#pragma once

#include <QObject>

// What the editing screen is doing, told apart explicitly instead of by flags and timers:
// no photo yet; a photo shown with no tool; painting; erasing; busy with an export or a share
// rendering (painting and the export buttons wait meanwhile). The tool is kept while busy, so
// the screen returns to it afterwards.
class ScreenState : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        NoPhoto,
        PhotoShown,
        Painting,
        Erasing,
        Busy
    };
    Q_ENUM(Mode)

    // The tool values of the screen's toolType.
    enum Tool : int
    {
        ToolNone = 14,
        ToolPaint = 4,
        ToolErase = 13
    };

    explicit ScreenState(QObject *parent = nullptr);

    Mode mode() const;
    bool hasPhoto() const { return m_hasPhoto; }
    int tool() const { return m_tool; }
    bool isBusy() const { return m_busy; }
    // Painting or erasing: the canvas handlers act.
    bool hasTool() const { return m_tool == ToolPaint || m_tool == ToolErase; }

    void setHasPhoto(bool hasPhoto);
    void setTool(int tool);
    void setBusy(bool busy);

Q_SIGNALS:
    void modeChanged(ScreenState::Mode mode);

private:
    template <typename F> void change(F &&apply);

    bool m_hasPhoto = false;
    int m_tool = ToolNone;
    bool m_busy = false;
};
