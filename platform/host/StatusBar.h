#pragma once

#include "platform/host/StepProgressor.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::host
{

/// The host window's status bar: text panes (pane 0 is the message pane), a visible flag and the
/// step progressor. Every message set is kept in order, so tests and the command line see them.
class StatusBar
{
  public:
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    /// The text of a pane ("" for a pane never set).
    std::string Message(int pane = 0) const;
    void SetMessage(int pane, std::string text);
    StepProgressor& Progressor() { return m_progressor; }
    /// Every text set in pane 0, in order.
    const std::vector<std::string>& History() const { return m_history; }
    void ClearHistory() { m_history.clear(); }

    /// Called with each pane-0 text (the command line prints it).
    std::function<void(const std::string&)> OnMessage;

  private:
    bool m_visible = true;
    std::vector<std::string> m_panes;
    std::vector<std::string> m_history;
    StepProgressor m_progressor;
};

} // namespace platform::host
