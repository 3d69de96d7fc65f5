/*
 * Turns the event-driven TCP connection into a call that returns an answer. init connects and
 * installs handlers that fill a receive buffer or mark the connection as ended; sendcommand sends
 * a request, then runs the host's event loop until one of these gives it a result. init has to
 * succeed before sendcommand can send anything.
 */
#include "platform/outside/WshConnector.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/net/TcpConnection.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/UiDriver.h"

namespace platform::outside
{

namespace
{

/// How long init waits for the server to take the connection.
constexpr std::int64_t kConnectTimeout = 10000;

} // namespace

WshConnector::WshConnector() = default;

WshConnector::~WshConnector()
{
    if (m_connection)
        m_connection->Close();
}

bool WshConnector::init(const std::string& host, std::int32_t& port)
{
    m_lastError.clear();
    // This comes before the port check, so even a call with a bad port drops the earlier
    // connection.
    if (m_connection) {
        m_connection->Close();
        m_connection.reset();
    }
    // Bytes left from the earlier connection would otherwise be taken for the first reply of the
    // new one.
    m_received.clear();
    m_ended = false;
    // Checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (port <= 0 || port > 65535) {
        m_lastError = "The port " + std::to_string(port) + " is no TCP port.";
        return false;
    }
    try {
        m_connection = net::TcpConnection::Connect(
            ui::ActiveDriver().Loop(), host, static_cast<std::uint16_t>(port), kConnectTimeout);
    } catch (const Error& e) {
        m_lastError = e.Description();
        return false;
    }
    m_connection->OnData = [this](std::string_view data) { m_received.append(data); };
    // The buffer is left alone, since sendcommand still returns what came before the end.
    m_connection->OnPeerShutdown = [this] { m_ended = true; };
    m_connection->OnError = [this](const std::string& reason) {
        m_lastError = "The connection to the server failed: " + reason + ".";
        m_ended = true;
    };
    return true;
}

std::string WshConnector::sendcommand(std::string& request)
{
    m_lastError.clear();
    if (!m_connection || !m_connection->IsOpen()) {
        m_lastError = "The connector is not connected.";
        return {};
    }
    m_connection->Send(request + kTerminator);
    const std::string terminator = kTerminator;
    ui::EventLoop& loop = ui::ActiveDriver().Loop();
    const bool answered = loop.RunUntil(
        [&] { return m_received.find(terminator) != std::string::npos || m_ended; }, m_timeout);
    // Looked for before the other outcomes, so a complete reply counts even if the connection
    // ended right after it. With "okZY6834x" in the buffer, end is 2, "ok" is returned and "x"
    // stays.
    const std::size_t end = m_received.find(terminator);
    if (end != std::string::npos) {
        std::string reply = m_received.substr(0, end);
        m_received.erase(0, end + terminator.size());
        return reply;
    }
    if (!answered)
        m_lastError = "The server sent no reply in time.";
    // The server closed the connection: what it sent before is its reply.
    std::string reply = std::move(m_received);
    // A moved-from string has no specified content, so it is emptied explicitly.
    m_received.clear();
    return reply;
}

void RegisterConnector(com::ComponentRegistry& registry)
{
    registry.Add<WshConnector>("Basinrelay", "WshConnector");
}

} // namespace platform::outside
