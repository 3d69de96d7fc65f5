#include "platform/host/CancelTracker.h"

namespace platform::host
{

bool CancelTracker::Continue()
{
    ++m_checks;
    if (Pump) {
        Pump();
    }
    if (EscapeSource && EscapeSource()) {
        m_escaped = true;
    }
    if (m_escapeAfter > 0 && --m_escapeAfter == 0) {
        m_escaped = true;
    }
    if (m_escaped && m_cancelOnKeyPress) {
        ++m_cancels;
        m_answered = true;
        return false;
    }
    return true;
}

void CancelTracker::Reset()
{
    // A loop resets its tracker when it starts; an Esc scheduled for later still comes, and one
    // the user pressed before the loop began still cancels it.
    if (m_answered)
        m_escaped = false;
    m_answered = false;
    m_checks = 0;
}

bool CancelTracker::TakeUnansweredEscape()
{
    if (EscapeSource && EscapeSource())
        m_escaped = true;
    if (!m_escaped || m_answered || !m_cancelOnKeyPress)
        return false;
    ++m_cancels;
    m_answered = true;
    return true;
}

} // namespace platform::host
