#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::com
{
class ComponentRegistry;
}
namespace platform::net
{
class TcpConnection;
}

namespace platform::outside
{

/// The web service's connector to the watershed server, "Basinrelay.WshConnector": one TCP
/// connection, one request at a time. Each request goes out followed by the end mark, and the
/// reply is read up to the server's terminator while the host's event loop runs, so that a
/// server in the same process answers meanwhile.
class WshConnector final : public virtual com::Object
{
  public:
    static constexpr const char* kProgId = "Basinrelay.WshConnector";
    /// What ends a request and a reply on the wire.
    static constexpr const char* kTerminator = "ZY6834";

    WshConnector();
    ~WshConnector() override;

    /// Connects to the server at host (a name, "LOCALHOST" say, or an address) and port,
    /// closing a connection of an earlier call first. True when connected.
    bool init(const std::string& host, std::int32_t& port);
    /// Sends the request and returns the server's reply without its terminator; a reply cut
    /// short by the server closing the connection (its error reply) is returned as it came.
    /// "" when not connected, or when no reply came within the timeout. The request must not
    /// hold the end mark.
    std::string sendcommand(std::string& request);

    /// How long sendcommand waits for a reply, in milliseconds of the loop's clock (120 s).
    void SetTimeout(std::int64_t milliseconds) { m_timeout = milliseconds; }
    /// Why the last init or sendcommand failed ("" when it did not).
    const std::string& LastError() const noexcept { return m_lastError; }

  private:
    std::shared_ptr<net::TcpConnection> m_connection;
    std::string m_received;
    bool m_ended = false;
    std::int64_t m_timeout = 120000;
    std::string m_lastError;
};

/// Registers the connector under its ProgID.
void RegisterConnector(com::ComponentRegistry& registry);

} // namespace platform::outside
