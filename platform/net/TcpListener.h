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
/// close it). While paused, or while the process has no descriptor left for a new connection,
/// peers wait in the system's queue of the listening socket (bounded by its backlog) instead of
/// being refused, and the loop does not spin on them. The loop must outlive the listener.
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
    /// A peer waits but cannot be accepted: the process (or the system) has no descriptor left.
    /// Accepting then rests for kRetryMilliseconds before it tries again, and this is told at
    /// each try that fails, so that the owner can free descriptors.
    std::function<void(const std::string& reason)> OnAcceptBlocked;

    /// How long accepting rests after the descriptors ran out.
    static constexpr std::int64_t kRetryMilliseconds = 200;

    /// Stops (true) or resumes accepting; paused, peers wait in the system's queue.
    void Pause(bool pause);
    bool Paused() const noexcept { return m_paused; }
    /// Whether a peer waits to be accepted (paused, blocked, or not yet come to).
    bool PeersWaiting() const;
    /// Whether accepting rests because the descriptors ran out.
    bool Blocked() const noexcept { return m_blocked; }

    /// Where it listens (the port the system picked for 0).
    const Endpoint& Local() const noexcept { return m_local; }
    /// Stops listening; peers that connect later are refused by the system.
    void Close();
    bool IsOpen() const noexcept { return m_fd >= 0; }

  private:
    void AcceptAll();
    void UpdateWatch();

    ui::EventLoop& m_loop;
    int m_fd = -1;
    int m_watch = 0;
    int m_retryCall = 0;
    bool m_paused = false;
    bool m_blocked = false;
    Endpoint m_local;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform::net
