#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace platform::analysis
{

namespace detail
{
class CancelPoints;
}

/// Lets the caller of the raster operators stop them (the host's Esc, Ctrl-C on the command
/// line). While the scope lives, the operators' long loops ask `keepGoing`, always on the thread
/// that called the operator, once `interval` of the operator's work has passed since it started
/// or last asked (the loops look often enough to keep that within 100 ms); an operator shorter
/// than the interval never asks. When it answers false the operator stops and throws
/// platform::Error with errors::kCancelled ("<operator>: cancelled by the user."); an operator
/// that works on a grid in place (the fill) leaves it partly done. Scopes nest: the innermost
/// one is asked.
class CancelScope
{
  public:
    static constexpr std::chrono::milliseconds kInterval{25};

    explicit CancelScope(std::function<bool()> keepGoing,
                         std::chrono::nanoseconds interval = kInterval);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

  private:
    friend class detail::CancelPoints;
    std::function<bool()> m_keepGoing;
    std::chrono::nanoseconds m_interval;
    CancelScope* m_previous;
};

namespace detail
{

/// The cancel checks of one operator call: made where the operator starts, asked in its long
/// loops from any thread (cheap: the other threads only read a flag), thrown after them.
class CancelPoints
{
  public:
    explicit CancelPoints(std::string op);

    /// True once the caller answered that the operator is to stop. On the thread that called
    /// the operator, asks the caller when the scope's interval has passed.
    bool Stopped()
    {
        if (m_stopped.load(std::memory_order_relaxed))
            return true;
        if (!m_scope || std::this_thread::get_id() != m_owner)
            return false;
        return Ask();
    }
    /// Throws the cancel error when the operator is to stop.
    void ThrowIfStopped() const;
    /// Stopped() then ThrowIfStopped(): in the loops outside parallel regions, and after each
    /// parallel one (where the calling thread may have had too little of the work to look).
    void Check()
    {
        if (Stopped())
            ThrowIfStopped();
    }

  private:
    bool Ask();

    std::string m_op;
    CancelScope* m_scope;
    std::thread::id m_owner = std::this_thread::get_id();
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    std::atomic<bool> m_stopped{false};
};

} // namespace detail
} // namespace platform::analysis
