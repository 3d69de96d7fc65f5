/*
 * A pane comes into being when it is first written, and pane 0 alone also feeds the history and
 * the listener.
 */
#include "platform/host/StatusBar.h"

#include "platform/com/Error.h"

namespace platform::host
{

std::string StatusBar::Message(int pane) const
{
    if (pane < 0 || pane >= static_cast<int>(m_panes.size())) {
        return {};
    }
    return m_panes[pane];
}

void StatusBar::SetMessage(int pane, std::string text)
{
    if (pane < 0 || pane > 15) {
        throw Error(errors::kInvalidArgument, "platform::host::StatusBar",
                    "The status bar has no pane " + std::to_string(pane) + ".");
    }
    // Setting pane 3 on an empty bar makes four panes, and 0 to 2 read as "" until they are set.
    if (pane >= static_cast<int>(m_panes.size())) {
        m_panes.resize(pane + 1);
    }
    m_panes[pane] = text;
    if (pane == 0) {
        m_history.push_back(text);
        if (OnMessage) {
            OnMessage(text);
        }
    }
}

} // namespace platform::host
