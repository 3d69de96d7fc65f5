#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui
{

class Form;
class Timer;

/// The host's event loop: posted callbacks, pumps, watched file descriptors (sockets), calls due
/// after a delay and the timers of loaded forms. Long loops call DoEvents to let them run. A
/// manual clock (the headless default) moves only when AdvanceTime is called, so tests drive
/// timers and delayed calls without waiting.
class EventLoop : public std::enable_shared_from_this<EventLoop>
{
  public:
    enum class Clock { Manual, Steady };
    explicit EventLoop(Clock clock = Clock::Manual);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    /// What a watch waits for, and what its callback is told is ready (bits, combined).
    static constexpr unsigned kReadable = 1;
    static constexpr unsigned kWritable = 2;
    /// Reported whether asked for or not: the peer hung up, or the descriptor is in error.
    static constexpr unsigned kHangUp = 4;
    static constexpr unsigned kError = 8;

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

    /// Watches a file descriptor (the caller keeps it open while watched): every DoEvents, and
    /// RunUntil while it blocks, calls back with what is ready of `events`, plus kHangUp or
    /// kError. A callback is not entered again while it runs (a handler that lets the events
    /// run meanwhile does not hear of its own descriptor). Returns an id for the calls below.
    int WatchFd(int fd, unsigned events, std::function<void(unsigned ready)> callback);
    /// Changes what a watch waits for (0: nothing, the watch stays).
    void SetWatchEvents(int id, unsigned events);
    /// Ends a watch; safe inside its own callback, and for an id that is gone.
    void UnwatchFd(int id);

    /// Calls back once, when the loop's clock has moved on by the delay (the manual clock: when
    /// AdvanceTime passes it). Returns an id for CancelCall.
    int CallAfter(std::int64_t milliseconds, std::function<void()> callback);
    /// Takes back a call not made yet; safe for an id that is gone.
    void CancelCall(int id);

    /// Runs the events until done() is true (asked after each round) or the timeout has passed,
    /// blocking in poll for the watched descriptors in between, never longer than the next
    /// timer or delayed call. True when done() became true. The steady clock measures the
    /// timeout; the manual clock does not move by itself, so its timeout is taken as real time
    /// and the waits end only on events (a test advances the clock itself for delayed calls).
    /// Every wait of the loop (this timeout, Wait, delayed calls and timers on the steady clock)
    /// lasts at least as long as asked: the clock is read at its own resolution, never rounded
    /// down to whole milliseconds.
    bool RunUntil(const std::function<bool()>& done, std::int64_t timeoutMilliseconds);

    /// The number of forms loaded on this loop (the host serves while one is).
    std::size_t LoadedFormCount() const { return m_forms.size(); }

    // Used by Form: a loaded form's timers run.
    void Attach(Form& form);
    void Detach(Form& form);

  private:
    /// Time on the loop's clock since it started, at the steady clock's resolution.
    using Duration = std::chrono::nanoseconds;

    struct FdWatch {
        int fd = -1;
        unsigned events = 0;
        std::shared_ptr<std::function<void(unsigned)>> callback;
        bool inside = false; // its callback runs now
    };
    struct DelayedCall {
        Duration due{};
        std::function<void()> callback;
    };

    void RunDueTimers();
    void RunDueCalls();
    std::vector<Timer*> EnabledTimers();
    /// Polls the watched descriptors for at most wait (zero: only what is ready) and calls back
    /// the ready ones.
    void PollWatches(Duration wait);
    /// Time on the loop's clock until the next timer or delayed call (none: nullopt).
    std::optional<Duration> UntilNextDue();
    Duration Elapsed() const;

    Clock m_clock;
    Duration m_manualNow{};
    std::chrono::steady_clock::time_point m_start;
    std::vector<Form*> m_forms;
    std::map<Timer*, Duration> m_due;
    std::vector<std::function<void()>> m_posted;
    std::map<int, std::function<void()>> m_pumps;
    int m_nextPump = 1;
    std::map<int, FdWatch> m_watches;
    int m_nextWatch = 1;
    std::map<int, DelayedCall> m_calls;
    int m_nextCall = 1;
};

} // namespace platform::ui
