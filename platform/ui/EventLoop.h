#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui
{

class Form;
class Timer;

/// The host's event loop: posted callbacks, pumps (sockets and the like register one) and the
/// timers of loaded forms. Long loops call DoEvents to let them run. A manual clock (the headless
/// default) moves only when AdvanceTime is called, so tests drive timers without waiting.
class EventLoop : public std::enable_shared_from_this<EventLoop>
{
  public:
    enum class Clock { Manual, Steady };
    explicit EventLoop(Clock clock = Clock::Manual);

    /// Milliseconds since the loop started (manual clock: the time advanced so far).
    std::int64_t Now() const;
    /// Manual clock: moves time forward, raising every timer that falls due, in time order.
    void AdvanceTime(std::int64_t milliseconds);
    /// Runs what is pending: posted callbacks, the pumps, and the timers due now.
    void DoEvents();
    /// A pause that keeps the events running: DoEvents until the time has passed. The manual
    /// clock moves on at once (raising the timers that fall due), so nothing waits in tests.
    void Wait(std::int64_t milliseconds);
    void Post(std::function<void()> callback);
    /// Registers a pump run by every DoEvents; returns an id for RemovePump.
    int AddPump(std::function<void()> pump);
    void RemovePump(int id);

    // Used by Form: a loaded form's timers run.
    void Attach(Form& form);
    void Detach(Form& form);

  private:
    void RunDueTimers();
    std::vector<Timer*> EnabledTimers();

    Clock m_clock;
    std::int64_t m_manualNow = 0;
    std::int64_t m_start = 0;
    std::vector<Form*> m_forms;
    std::map<Timer*, std::int64_t> m_due;
    std::vector<std::function<void()>> m_posted;
    std::map<int, std::function<void()>> m_pumps;
    int m_nextPump = 1;
};

} // namespace platform::ui
