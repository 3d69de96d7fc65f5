#pragma once

#include "platform/net/Endpoint.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::ui
{
class EventLoop;
}

namespace platform::net
{

/// One TCP connection served by the host's event loop: what arrives is handed to OnData as it
/// comes, what is sent waits in a queue until the socket takes it. The callbacks run inside the
/// loop's rounds, never inside a call of the owner's (a Send that finds the peer gone tells
/// OnError from the loop), and may drop the last reference to the connection.
///
/// The loop must outlive the connection. Errors of the calls below are platform::Error naming
/// the peer and the system's reason; errors of the socket afterwards go to OnError.
class TcpConnection : public std::enable_shared_from_this<TcpConnection>
{
  public:
    /// Takes over a connected socket (made non-blocking here).
    static std::shared_ptr<TcpConnection> Adopt(ui::EventLoop& loop, int fd, Endpoint peer);
    /// Connects to host (a name or numeric address) and port, waiting at most timeout
    /// milliseconds (real time) for the handshake without running the loop: a listener of this
    /// process completes it in the kernel. Throws platform::Error naming host, port and reason.
    static std::shared_ptr<TcpConnection> Connect(ui::EventLoop& loop, const std::string& host,
                                                  std::uint16_t port, std::int64_t timeout);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    /// Bytes that arrived, in order; at most kReadChunk at a time.
    std::function<void(std::string_view data)> OnData;
    /// The peer sends no more (it shut its side down or closed). Sending may go on.
    std::function<void()> OnPeerShutdown;
    /// The connection failed (reset by the peer, say); it is closed when this is called.
    std::function<void(const std::string& reason)> OnError;
    /// The queue of bytes to send ran empty.
    std::function<void()> OnSent;

    /// Queues the bytes and sends what the socket takes at once. Nothing after Close.
    void Send(std::string_view bytes);
    /// Bytes queued and not yet taken by the socket.
    std::size_t PendingSend() const noexcept { return m_out.size() - m_outOffset; }
    /// Stops (true) or resumes reading: the peer is held back by TCP while the caller cannot
    /// take more.
    void PauseReading(bool pause);
    bool ReadingPaused() const noexcept { return m_paused; }
    /// Sends what is queued, then closes (the peer reads everything, then end of stream).
    void CloseWhenSent();
    /// Closes at once; what is queued is dropped. Calls no callback.
    void Close();
    bool IsOpen() const noexcept { return m_fd >= 0; }
    /// Whether the peer shut its sending side down.
    bool PeerShutDown() const noexcept { return m_peerShutdown; }

    const Endpoint& Peer() const noexcept { return m_peer; }
    /// The descriptor (tests look at socket options); -1 once closed.
    int Descriptor() const noexcept { return m_fd; }

    /// The most one read hands to OnData.
    static constexpr std::size_t kReadChunk = 64 * 1024;

  private:
    TcpConnection(ui::EventLoop& loop, int fd, Endpoint peer);
    void Start();
    void OnReady(unsigned ready);
    void ReadSome();
    /// inRound: called from the loop's round (else from a call of the owner's, whose callbacks
    /// are then posted to the loop).
    void WriteSome(bool inRound);
    void Fail(const std::string& reason, bool inRound = true);
    /// Runs a callback now (in a round) or from the loop's next round (in a call of the owner).
    void Tell(bool inRound, std::function<void(TcpConnection&)> callback);
    void UpdateWatch();

    ui::EventLoop& m_loop;
    int m_fd = -1;
    int m_watch = 0;
    Endpoint m_peer;
    std::string m_out;
    std::size_t m_outOffset = 0;
    bool m_paused = false;
    bool m_peerShutdown = false;
    bool m_closeWhenSent = false;
    bool m_lingering = false;
};

} // namespace platform::net
