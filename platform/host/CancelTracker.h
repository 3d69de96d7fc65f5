#pragma once

#include <functional>

namespace platform::host
{

/// Tells long loops whether the user pressed Esc. Continue() is asked once per step; it lets
/// pending events run and answers false once Esc was pressed (then keeps answering false until
/// Reset). Esc comes from PressEscape, from a count of checks scripted by a test, or from the
/// escape source the command line connects to Ctrl-C. An Esc no check has answered yet (pressed
/// while the command read its data, between two loops, or after the last check) is never lost:
/// Reset keeps it for the next check, and the end of the run takes it (TakeUnansweredEscape).
class CancelTracker
{
  public:
    /// Returns false when the user asked to cancel.
    bool Continue();
    void PressEscape() { m_escaped = true; }
    /// Makes the n-th following Continue() (1 = the next) see Esc, across Resets.
    void ScheduleEscape(int afterChecks) { m_escapeAfter = afterChecks; }
    /// Forgets an Esc a check already answered (a new loop starts); one pressed since waits for
    /// the next check, and a scheduled one stays.
    void Reset();
    /// True, counted as a cancel and answered, when Esc was pressed (or Ctrl-C, asked here
    /// without letting events run) and no check answered it: the run it came in is cancelled.
    bool TakeUnansweredEscape();
    /// Whether Esc stops the loop (a loop may switch it off).
    bool CancelOnKeyPress() const { return m_cancelOnKeyPress; }
    void SetCancelOnKeyPress(bool cancel) { m_cancelOnKeyPress = cancel; }
    int Checks() const { return m_checks; }
    /// How many checks answered "cancel" since the tracker was made (Reset keeps the count): a
    /// run that saw one was cancelled, whatever its command made of it.
    int Cancels() const { return m_cancels; }

    /// Asked at every check; answers true once when the user pressed Esc (Ctrl-C).
    std::function<bool()> EscapeSource;
    /// Run at every check to let pending events happen.
    std::function<void()> Pump;

  private:
    bool m_escaped = false;
    bool m_answered = false; // a check answered the Esc pressed
    bool m_cancelOnKeyPress = true;
    int m_escapeAfter = 0;
    int m_checks = 0;
    int m_cancels = 0;
};

} // namespace platform::host
