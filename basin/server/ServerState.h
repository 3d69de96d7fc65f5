#pragma once

#include "basin/server/SocketServer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
class Map;
} // namespace platform::host
namespace platform::ui
{
class EventLoop;
}

namespace basin::server
{

/// What the server window keeps between requests: set by the start-up, read by the request
/// handlers.
class ServerState
{
  public:
    std::shared_ptr<framework::QvProgWorkMgr> progMgr;
    std::shared_ptr<platform::host::Application> app;
    /// The focus map at start-up: GETLAYERS lists it, the handlers project into it.
    std::shared_ptr<platform::host::Map> focusMap;
    std::int16_t iDebug = 0;
    /// The configuration name the library bound.
    std::string configName;
    /// The loop the server's sockets are watched on: kept here so that it outlives them, also
    /// when the library's forms go last at the end of the process.
    std::shared_ptr<platform::ui::EventLoop> loop;
    std::unique_ptr<SocketServer> server;
    /// The step marker of the running handler (its error log line reports it).
    std::int16_t iStep = 0;
};

/// The server's limits from the configuration's function "OpenSocket" (BindAddress,
/// AllowedPeers as a list separated by "," or ";", RequestQuietMs, MaxRequestBytes,
/// RequestTimeoutS, IdleTimeoutS, MaxConnections); a missing or unusable value keeps its
/// default.
ServerLimits ReadServerLimits(framework::QvProgWorkMgr& progMgr, const std::string& configName);

/// The port of the "Open Socket" command from the text of OpenSocket/PortNumber: 1225 unless
/// the text is a number below 32000, which is rounded (halves to even); below 1024 it is 1225.
/// Throws platform::Error (overflow) for a number outside the 16-bit range.
std::int16_t CommandPort(const std::string& text);

} // namespace basin::server
