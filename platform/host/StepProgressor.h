#pragma once

#include <functional>
#include <string>

namespace platform::host
{

/// The status bar's progress bar: a range, a step, a position and a message.
class StepProgressor
{
  public:
    int MinRange() const { return m_min; }
    int MaxRange() const { return m_max; }
    int StepValue() const { return m_step; }
    int Position() const { return m_position; }
    const std::string& Message() const { return m_message; }
    bool IsVisible() const { return m_visible; }

    void SetMinRange(int min) { m_min = min; }
    void SetMaxRange(int max) { m_max = max; }
    void SetStepValue(int step) { m_step = step; }
    /// Sets the position, kept inside the range.
    void SetPosition(int position);
    /// Sets the message and tells the listener.
    void SetMessage(std::string message);
    /// Moves the position on by the step, up to the maximum.
    void Step();
    void Show() { m_visible = true; }
    void Hide();

    /// Called with each new message (the command line prints it).
    std::function<void(const std::string&)> OnMessage;

  private:
    int m_min = 0;
    int m_max = 100;
    int m_step = 1;
    int m_position = 0;
    std::string m_message;
    bool m_visible = false;
};

} // namespace platform::host
