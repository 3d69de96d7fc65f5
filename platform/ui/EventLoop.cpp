#include "platform/ui/EventLoop.h"

#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform::ui
{

namespace
{

std::int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

EventLoop::EventLoop(Clock clock) : m_clock(clock)
{
    if (m_clock == Clock::Steady) {
        m_start = SteadyMilliseconds();
    }
}

std::int64_t EventLoop::Now() const
{
    return m_clock == Clock::Manual ? m_manualNow : SteadyMilliseconds() - m_start;
}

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
        m_due.try_emplace(timer, Now() + timer->Interval());
    }
    return timers;
}

void EventLoop::AdvanceTime(std::int64_t milliseconds)
{
    const std::int64_t target = Now() + milliseconds;
    for (;;) {
        EnabledTimers();
        auto next = std::min_element(m_due.begin(), m_due.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        });
        if (next == m_due.end() || next->second > target) {
            break;
        }
        Timer* timer = next->first;
        if (m_clock == Clock::Manual) {
            m_manualNow = next->second;
        }
        next->second += timer->Interval();
        if (timer->Tick) {
            timer->Tick();
        }
    }
    if (m_clock == Clock::Manual) {
        m_manualNow = target;
    }
}

void EventLoop::DoEvents()
{
    std::vector<std::function<void()>> posted;
    posted.swap(m_posted);
    for (auto& callback : posted) {
        callback();
    }
    const auto pumps = m_pumps; // a pump may remove itself
    for (const auto& [id, pump] : pumps) {
        pump();
    }
    RunDueTimers();
}

void EventLoop::Wait(std::int64_t milliseconds)
{
    DoEvents();
    if (milliseconds <= 0) {
        return;
    }
    if (m_clock == Clock::Manual) {
        AdvanceTime(milliseconds);
        DoEvents();
        return;
    }
    const std::int64_t until = Now() + milliseconds;
    for (std::int64_t left = milliseconds; left > 0; left = until - Now()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(left, 10)));
        DoEvents();
    }
}

void EventLoop::RunDueTimers()
{
    EnabledTimers();
    const std::int64_t now = Now();
    std::vector<Timer*> due;
    for (auto& [timer, when] : m_due) {
        if (when <= now) {
            due.push_back(timer);
            when = now + timer->Interval();
        }
    }
    for (Timer* timer : due) {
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
    if (std::find(m_forms.begin(), m_forms.end(), &form) == m_forms.end()) {
        m_forms.push_back(&form);
    }
}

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
