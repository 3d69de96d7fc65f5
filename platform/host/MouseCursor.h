#pragma once

#include <functional>
#include <vector>

namespace platform::host
{

/// System cursor codes.
inline constexpr int kCursorDefault = 0;
inline constexpr int kCursorArrow = 1;
inline constexpr int kCursorBusy = 2;
inline constexpr int kCursorCrosshair = 3;

/// The host's mouse cursor. Every change is kept, so tests see that a long step showed busy.
class MouseCursor
{
  public:
    int Current() const { return m_current; }
    void SetCursor(int code)
    {
        m_current = code;
        m_history.push_back(code);
        if (OnChange) {
            OnChange(code);
        }
    }
    const std::vector<int>& History() const { return m_history; }

    /// Called with each new cursor (a window shows it over the map).
    std::function<void(int)> OnChange;

  private:
    int m_current = kCursorDefault;
    std::vector<int> m_history;
};

} // namespace platform::host
