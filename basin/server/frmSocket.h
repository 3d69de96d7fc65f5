#pragma once

#include "basin/server/SocketServer.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusBar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Map;
}
namespace platform::sys
{
class OutputRun;
}

namespace basin::server
{

class ServerState;

/// The watershed server's window ("Socket"): it listens for the requests of the web service's
/// connector, answers each one through the dispatcher and keeps a log of what happened in its
/// list. One per library (Basinkit9Context::forms), opened by the command "Open Socket".
class frmSocket final : public platform::ui::Form
{
  public:
    frmSocket();
    ~frmSocket() override;

    /// Starts the server: reads the settings, binds what the handlers need and then listens on
    /// the port (1225 for 1024 or lower). True when it listens; false after its own message.
    bool init(std::shared_ptr<framework::QvProgWorkMgr> pProgMgr, std::int16_t PortNumber);

    /// Appends "<n>:<text> :<date> @<time>" (and " dt=<seconds>" for a start time above 0) to
    /// the list and counts the lines in the caption.
    void LogMessage(const std::string& sText, double dStartTime);
    /// The GETLAYERS reply: the layers of the map the server started with, numbered from 0.
    std::string ListLayers() const;
    /// Answers one request (the text before its end mark).
    Reply Dispatch(const std::string& request);

    /// The folder of the library, with a trailing separator.
    static std::string GetAppFolder();

    /// The port listened on, 0 when not listening.
    std::uint16_t ListeningPort() const;
    /// What the start-up read (tests and the handlers look at it).
    const ServerState& State() const { return *m_state; }
    ServerState& State() { return *m_state; }
    /// True while a request is answered: the window then refuses to close.
    bool bBusy = false;

    /// The list keeps at least this many of the last lines, at most kLogTrimLines more.
    static constexpr int kMaxLogLines = 10000;
    static constexpr int kLogTrimLines = 1000;
    /// The list's lines hold at most this many bytes; above it, the oldest go until a quarter
    /// of it is free. A line count alone bounds nothing: one request may be megabytes.
    static constexpr std::size_t kMaxLogBytes = 4 * 1024 * 1024;
    /// A logged text longer than this is logged as its first bytes and its length.
    static constexpr std::size_t kMaxLogTextBytes = 2048;
    /// What a log line shows of a text: the text itself, or when longer than kMaxLogTextBytes
    /// its first bytes (whole characters) followed by "... (<n> bytes)". Never longer than
    /// kMaxLogTextBytes less a margin, so a short tail added to it stays within the bound.
    static std::string LogExcerpt(std::string_view text);

    platform::ui::ListBox lstResults{*this, "lstResults", {50, 50, 4600, 3100}};
    platform::ui::StatusBar sbStatus{*this, "sbStatus"};
    platform::ui::Menu mnuCmdHolder{*this, "mnuCmdHolder"};
    platform::ui::ControlArray<platform::ui::Menu> mnuCommands{*this, "mnuCommands"};

  private:
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload(int& cancel, int reason);
    void Form_Unload(int& cancel);
    void lstResults_MouseDown(int button, int shift, float x, float y);
    void mnuCommands_Click(int index);
    void SaveLog();
    /// Empties the list, and its count of bytes with it.
    void ClearLog();
    std::string AllLines() const;
    /// Whether the command stores records (its request's run then holds the server's store).
    static bool IsWriteCommand(const std::string& command);
    /// The reply of a command that failed.
    static std::string FailureReply(const std::string& command);
    /// Logs the error being handled after `what`, and makes the reply the command's failure.
    void FailCaught(const std::string& what, const std::string& command, std::string& reply);
    /// Makes the store of the output classes, kept open between requests, take part in the
    /// request's run; false after logging why it cannot (reply: the failure reply).
    bool JoinRequestRun(const std::string& command, std::string& reply);
    /// Ends a request's run before its reply goes out; when its writes cannot be put in place,
    /// the reply becomes the command's failure reply.
    void EndRequestRun(platform::sys::OutputRun& run, const std::string& command,
                       std::string& reply);
    // The request handlers, each in a file of its own; each returns the reply body.
    std::string DoDelineate(double x, double y, bool needProjection);
    std::string DoEditWatershedG(std::int32_t oid, const std::string& location,
                                 const std::string& redline);

    std::unique_ptr<ServerState> m_state;
    /// The bytes of the list's lines.
    std::size_t m_logBytes = 0;
};

} // namespace basin::server
