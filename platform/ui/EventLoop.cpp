/*
 * Runs the host's pending work in rounds: one DoEvents goes through posted callbacks, pumps, ready
 * descriptors, delayed calls and form timers, in that order. RunUntil and Wait repeat such rounds,
 * while AdvanceTime walks the manual clock from one due moment to the next. Timers are not
 * registered singly: EnabledTimers reads them from the attached forms and brings m_due up to date,
 * so it must run before due times are compared. Callbacks may change the loop's containers, so the
 * steps work on copies or look entries up again by id.
 */
#include "platform/ui/EventLoop.h"

#include "platform/ui/Form.h"
#include "platform/ui/Poll.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <poll.h>
#include <thread>

namespace platform::ui
{

namespace
{

using std::chrono::milliseconds;
using std::chrono::steady_clock;

/// A wait in milliseconds as a span of the loop's clock: none when negative, and a century at
/// most, so that no deadline overflows the nanoseconds the clock counts.
std::chrono::nanoseconds Span(std::int64_t ms)
{
    // 3,153,600,000,000 ms, or about 3.15e18 ns; a signed 64-bit count ends near 9.22e18, which
    // leaves room to add the clock's reading. The LL suffix makes the whole product 64-bit.
    constexpr std::int64_t kCentury = 100LL * 365 * 24 * 3600 * 1000;
    return milliseconds(std::clamp<std::int64_t>(ms, 0, kCentury));
}

// Hang-up and error have no bit to ask for here, because poll reports them unasked.
short PollEvents(unsigned events)
{
    short wanted = 0;
    if ((events & EventLoop::kReadable) != 0) {
        wanted |= POLLIN;
    }
    if ((events & EventLoop::kWritable) != 0) {
        wanted |= POLLOUT;
    }
    return wanted;
}

// Bits combine: data left by a writer that has closed can arrive as POLLIN with POLLHUP, giving 1
// + 4 = 5.
unsigned ReadyEvents(short revents)
{
    unsigned ready = 0;
    if ((revents & (POLLIN | POLLPRI)) != 0) {
        ready |= EventLoop::kReadable;
    }
    if ((revents & POLLOUT) != 0) {
        ready |= EventLoop::kWritable;
    }
    if ((revents & POLLHUP) != 0) {
        ready |= EventLoop::kHangUp;
    }
    // poll sets POLLNVAL for a descriptor that is not open, so the callback hears of that as an
    // error.
    if ((revents & (POLLERR | POLLNVAL)) != 0) {
        ready |= EventLoop::kError;
    }
    return ready;
}

} // namespace

EventLoop::EventLoop(Clock clock) : m_clock(clock), m_start(steady_clock::now()) {}

EventLoop::~EventLoop() = default;

// Both clocks count from zero at construction, so due times are stored and compared in the same
// way for either.
EventLoop::Duration EventLoop::Elapsed() const
{
    return m_clock == Clock::Manual ? m_manualNow : Duration(steady_clock::now() - m_start);
}

std::int64_t EventLoop::Now() const
{
    // The cast cuts off fractions, so 20.9 ms reads as 20. Due times are therefore compared with
    // Elapsed, not with this value.
    return std::chrono::duration_cast<milliseconds>(Elapsed()).count();
}

// Collects the running timers of the attached forms and makes m_due hold exactly these. A timer
// with interval 0 counts as switched off.
std::vector<Timer*> EventLoop::EnabledTimers()
{
    std::vector<Timer*> timers;
    for (Form* form : m_forms) {
        for (Control* control : form->Controls()) {
            if (control->Kind() != ControlKind::Timer) {
                continue;
            }
            auto* timer = static_cast<Timer*>(control);
            if (timer->Enabled() && timer->Interval() > 0) {
                timers.push_back(timer);
            }
        }
    }
    // A timer switched off (or gone) starts counting afresh when it is switched on again.
    std::erase_if(m_due, [&](const auto& entry) {
        return std::find(timers.begin(), timers.end(), entry.first) == timers.end();
    });
    for (Timer* timer : timers) {
        // try_emplace leaves a timer that is already counting alone: one of 250 ms first seen at
        // 1000 stays due at 1250 however often this runs. An interval changed meanwhile counts
        // only after the next tick.
        m_due.try_emplace(timer, Elapsed() + milliseconds(timer->Interval()));
    }
    return timers;
}

void EventLoop::AdvanceTime(std::int64_t milliseconds)
{
    // The target is fixed on entry, so calls and timers that callbacks start on the way still run
    // if they fall due by then. A 250 ms timer advanced by 1000 ms ticks four times.
    const Duration target = Elapsed() + Span(milliseconds);
    for (;;) {
        // Read again on each pass, since the last callback may have switched timers or unloaded a
        // form.
        EnabledTimers();
        auto timer = std::min_element(m_due.begin(), m_due.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        });
        auto call =
            std::min_element(m_calls.begin(), m_calls.end(), [](const auto& a, const auto& b) {
                return a.second.due < b.second.due;
            });
        const bool haveTimer = timer != m_due.end() && timer->second <= target;
        const bool haveCall = call != m_calls.end() && call->second.due <= target;
        if (!haveTimer && !haveCall) {
            break;
        }
        // Whatever falls due first goes first; a call before a timer due at the same moment.
        if (haveCall && (!haveTimer || call->second.due <= timer->second)) {
            if (m_clock == Clock::Manual) {
                // An entry may already be overdue; max keeps the clock from going back to it.
                m_manualNow = std::max(m_manualNow, call->second.due);
            }
            // Taken out before it runs: the callback may add or cancel calls, itself included, and
            // must not be found due again.
            auto callback = std::move(call->second.callback);
            m_calls.erase(call);
            if (callback) {
                callback();
            }
            continue;
        }
        Timer* due = timer->first;
        if (m_clock == Clock::Manual) {
            m_manualNow = std::max(m_manualNow, timer->second);
        }
        // Counted from the old due time, not from now, so a long advance raises every tick in
        // between. It is moved on before Tick, so a Tick that runs the events does not find itself
        // still due.
        timer->second += std::chrono::milliseconds(due->Interval());
        if (due->Tick) {
            due->Tick();
        }
    }
    // Covers the rest of the span after the last due entry; max respects a callback that advanced
    // the clock further.
    if (m_clock == Clock::Manual) {
        m_manualNow = std::max(m_manualNow, target);
    }
}

void EventLoop::DoEvents()
{
    std::vector<std::function<void()>> posted;
    // Callbacks posted from here on wait for the next round, so one that posts itself again cannot
    // keep this loop going for ever.
    posted.swap(m_posted);
    for (auto& callback : posted) {
        callback();
    }
    const auto pumps = m_pumps; // a pump may remove itself
    for (const auto& [id, pump] : pumps) {
        pump();
    }
    PollWatches(Duration::zero());
    RunDueCalls();
    RunDueTimers();
}

bool EventLoop::RunUntil(const std::function<bool()>& done, std::int64_t timeoutMilliseconds)
{
    // Real time for either clock: the steady loop's clock is the steady clock.
    const auto deadline = steady_clock::now() + Span(timeoutMilliseconds);
    for (;;) {
        DoEvents();
        // Asked before the deadline is checked, so even a timeout of 0 gets one round and one
        // answer.
        if (done()) {
            return true;
        }
        const Duration left = deadline - steady_clock::now();
        if (left <= Duration::zero()) {
            return false;
        }
        Duration wait = left;
        // A callback of this round posted another one: go straight to the next round instead of
        // blocking.
        if (!m_posted.empty()) {
            wait = Duration::zero();
        }
        // The manual clock stands still while poll blocks, so its due times say nothing about how
        // long to wait.
        if (m_clock == Clock::Steady) {
            if (const auto due = UntilNextDue()) {
                wait = std::min(wait, *due);
            }
        }
        // A pump (the window's) has its own events to see to: it is not kept waiting long.
        if (!m_pumps.empty()) {
            wait = std::min<Duration>(wait, milliseconds(10));
        }
        PollWatches(wait);
    }
}

int EventLoop::WatchFd(int fd, unsigned events, std::function<void(unsigned)> callback)
{
    const int id = m_nextWatch++;
    FdWatch& watch = m_watches[id];
    watch.fd = fd;
    watch.events = events;
    // Shared so that PollWatches can hold on to the function while the callback ends its own
    // watch.
    watch.callback = std::make_shared<std::function<void(unsigned)>>(std::move(callback));
    return id;
}

void EventLoop::SetWatchEvents(int id, unsigned events)
{
    if (auto it = m_watches.find(id); it != m_watches.end()) {
        it->second.events = events;
    }
}

void EventLoop::UnwatchFd(int id) { m_watches.erase(id); }

// A zero or negative delay is due at once, but the callback still runs from a later round, not
// from inside this call.
int EventLoop::CallAfter(std::int64_t milliseconds, std::function<void()> callback)
{
    const int id = m_nextCall++;
    m_calls[id] = DelayedCall{Elapsed() + Span(milliseconds), std::move(callback)};
    return id;
}

void EventLoop::CancelCall(int id) { m_calls.erase(id); }

void EventLoop::PollWatches(Duration wait)
{
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (const auto& [id, watch] : m_watches) {
        // A watch whose callback is running is left out altogether; its descriptor, often still
        // readable, would otherwise end every nested wait at once.
        if (watch.inside || watch.events == 0) {
            continue;
        }
        fds.push_back(pollfd{watch.fd, PollEvents(watch.events), 0});
        ids.push_back(id);
    }
    // With no descriptors but time to wait it goes on to PollFor, the only place where RunUntil
    // blocks.
    if (fds.empty() && wait <= Duration::zero()) {
        return;
    }
    const int count = PollFor(fds, wait);
    if (count <= 0) {
        return; // nothing ready, or a signal came (EINTR): the caller looks again
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        auto it = m_watches.find(ids[i]);
        if (it == m_watches.end() || it->second.inside) {
            continue; // ended, or entered meanwhile by an earlier callback's events
        }
        // Masked with the events wanted now, as an earlier callback may have changed them: ready 5
        // (readable, hung up) with events set to 0 leaves 4.
        const unsigned ready = ReadyEvents(fds[i].revents) & (it->second.events | kHangUp | kError);
        if (ready == 0) {
            continue;
        }
        const int id = ids[i];
        const auto callback = it->second.callback; // kept alive should the watch end inside
        it->second.inside = true;
        // Clears the mark even when the callback throws, and finds the watch by id because the
        // callback may have erased it.
        struct Leave {
            EventLoop& loop;
            int id;
            ~Leave()
            {
                if (auto watch = loop.m_watches.find(id); watch != loop.m_watches.end()) {
                    watch->second.inside = false;
                }
            }
        } leave{*this, id};
        (*callback)(ready);
    }
}

void EventLoop::RunDueCalls()
{
    const Duration now = Elapsed();
    // Only ids are noted, so a callback can cancel a later entry, and calls it adds wait for the
    // next round. Sorting the pairs runs equal due times in the order the calls were made.
    std::vector<std::pair<Duration, int>> due;
    for (const auto& [id, call] : m_calls) {
        if (call.due <= now) {
            due.emplace_back(call.due, id);
        }
    }
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        auto it = m_calls.find(id);
        if (it == m_calls.end()) {
            continue; // cancelled by an earlier call
        }
        auto callback = std::move(it->second.callback);
        m_calls.erase(it);
        if (callback) {
            callback();
        }
    }
}

std::optional<EventLoop::Duration> EventLoop::UntilNextDue()
{
    EnabledTimers();
    std::optional<Duration> next;
    const Duration now = Elapsed();
    const auto consider = [&](Duration when) {
        // Overdue entries count as zero: at 120 ms, entries due at 100 and 150 give 0 and 30, so
        // the answer is 0.
        const Duration wait = std::max(when - now, Duration::zero());
        next = next ? std::min(*next, wait) : wait;
    };
    for (const auto& [timer, when] : m_due) {
        consider(when);
    }
    for (const auto& [id, call] : m_calls) {
        consider(call.due);
    }
    return next;
}

void EventLoop::Wait(std::int64_t milliseconds)
{
    DoEvents();
    if (milliseconds <= 0) {
        return;
    }
    if (m_clock == Clock::Manual) {
        AdvanceTime(milliseconds);
        // Runs what the callbacks posted while the clock advanced.
        DoEvents();
        return;
    }
    const Duration until = Elapsed() + Span(milliseconds);
    // What is left is measured again after each round, since callbacks take time too. Sleeping in
    // slices of 10 ms at most keeps the events running during a long pause.
    for (Duration left = until - Elapsed(); left > Duration::zero(); left = until - Elapsed()) {
        std::this_thread::sleep_for(std::min<Duration>(left, std::chrono::milliseconds(10)));
        DoEvents();
    }
}

void EventLoop::RunDueTimers()
{
    EnabledTimers();
    const Duration now = Elapsed();
    std::vector<Timer*> due;
    for (auto& [timer, when] : m_due) {
        if (when <= now) {
            due.push_back(timer);
            // Counted from now, unlike in AdvanceTime: a 250 ms timer first reached at 1000 ms
            // ticks once and is next due at 1250, without making up missed ticks.
            when = now + milliseconds(timer->Interval());
        }
    }
    for (Timer* timer : due) {
        // An earlier Tick may have unloaded a form, and Detach then took its timers out of m_due.
        // The pointer is looked up there before it is used.
        if (m_due.count(timer) != 0 && timer->Tick) {
            timer->Tick();
        }
    }
}

void EventLoop::Post(std::function<void()> callback) { m_posted.push_back(std::move(callback)); }

int EventLoop::AddPump(std::function<void()> pump)
{
    const int id = m_nextPump++;
    m_pumps[id] = std::move(pump);
    return id;
}

void EventLoop::RemovePump(int id) { m_pumps.erase(id); }

void EventLoop::Attach(Form& form)
{
    // A form attached twice would be counted twice and have its timers listed twice.
    if (std::find(m_forms.begin(), m_forms.end(), &form) == m_forms.end()) {
        m_forms.push_back(&form);
    }
}

// Trims m_due at once rather than on the next EnabledTimers, because RunDueTimers relies on it
// between two ticks.
void EventLoop::Detach(Form& form)
{
    std::erase(m_forms, &form);
    // Only pointers are compared: a timer element may already be gone.
    std::vector<const Control*> live;
    for (Form* attached : m_forms) {
        for (const Control* control : attached->Controls()) {
            live.push_back(control);
        }
    }
    std::erase_if(m_due, [&](const auto& entry) {
        return std::find(live.begin(), live.end(), entry.first) == live.end();
    });
}

} // namespace platform::ui
