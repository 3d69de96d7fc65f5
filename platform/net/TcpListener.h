#pragma once

#include "platform/net/Endpoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::ui
{
class EventLoop;
}

namespace platform::net
{

class TcpConnection;

/// A listening TCP socket served by the host's event loop: each connection a peer opens is
/// accepted in the loop's rounds and handed to OnConnection (which keeps it, or drops it to
/// close it). The loop must outlive the listener.
class TcpListener
{
  public:
    /// Binds to the address (numeric, "127.0.0.1" or "::1"; "0.0.0.0" for every interface) and
    /// port (0: one the system picks) and listens. Throws platform::Error naming the address,
    /// the port and the system's reason (a port another program holds, say).
    TcpListener(ui::EventLoop& loop, const std::string& address, std::uint16_t port);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    std::function<void(std::shared_ptr<TcpConnection> connection)> OnConnection;

    /// Where it listens (the port the system picked for 0).
    const Endpoint& Local() const noexcept { return m_local; }
    /// Stops listening; peers that connect later are refused by the system.
    void Close();
    bool IsOpen() const noexcept { return m_fd >= 0; }

  private:
    void AcceptAll();

    ui::EventLoop& m_loop;
    int m_fd = -1;
    int m_watch = 0;
    Endpoint m_local;
};

} // namespace platform::net
