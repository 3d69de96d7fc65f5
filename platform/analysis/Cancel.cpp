/*
 * Chains cancel scopes through AnalysisContext, each remembering the one it replaced, and lets an
 * operator poll the innermost. CancelPoints looks the scope up once, when constructed, so that
 * scope must outlive it.
 */
#include "platform/analysis/Cancel.h"

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/com/Error.h"

namespace platform::analysis
{

CancelScope::CancelScope(std::function<bool()> keepGoing, std::chrono::nanoseconds interval)
    : m_keepGoing(std::move(keepGoing)), m_interval(interval),
      m_previous(AnalysisContext::Instance().SwapCancelScope(this))
{
}

CancelScope::~CancelScope() { AnalysisContext::Instance().SwapCancelScope(m_previous); }

namespace detail
{

CancelPoints::CancelPoints(std::string op) : m_op(std::move(op))
{
    CancelScope* scope = AnalysisContext::Instance().CurrentCancelScope();
    // An inner scope with an empty function hides the outer ones: nobody is asked.
    m_scope = scope && scope->m_keepGoing ? scope : nullptr;
}

bool CancelPoints::Ask()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last < m_scope->m_interval)
        return false;
    // Set before the callback runs, so time spent in the callback counts towards the next
    // interval.
    m_last = now;
    if (m_scope->m_keepGoing())
        return false;
    m_stopped.store(true, std::memory_order_relaxed);
    return true;
}

void CancelPoints::ThrowIfStopped() const
{
    if (m_stopped.load(std::memory_order_relaxed))
        throw Error(errors::kCancelled, "platform::analysis", m_op + ": cancelled by the user.");
}

} // namespace detail
} // namespace platform::analysis
