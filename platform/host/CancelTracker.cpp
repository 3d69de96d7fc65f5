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
        return false;
    }
    return true;
}

void CancelTracker::Reset()
{
    // A loop resets its tracker when it starts; an Esc scheduled for later still comes.
    m_escaped = false;
    m_checks = 0;
}

} // namespace platform::host
