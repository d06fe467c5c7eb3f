#pragma once

// Process-wide flags that the application delegate owns and the paint canvas reads.
// Kept below the widget layer so the canvas does not depend on the application shell.
class AppState
{
public:
    static AppState &shared();

    bool isUiDisabled() const { return m_isUiDisabled; }
    void setIsUiDisabled(bool disabled) { m_isUiDisabled = disabled; }

    bool isAppActive() const { return m_isAppActive; }
    void setIsAppActive(bool active) { m_isAppActive = active; }

private:
    bool m_isUiDisabled = true;
    bool m_isAppActive = true;
};
