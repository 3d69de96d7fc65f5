#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net
{
class TcpConnection;
class TcpListener;
} // namespace platform::net
namespace platform::ui
{
class EventLoop;
}

namespace basin::server
{

/// What bounds the server: where it listens, whom it serves, how long and how much it waits.
struct ServerLimits {
    /// The address listened on: loopback, unless the user chose a wider one
    /// (ResolveListenAddress).
    std::string bindAddress = "127.0.0.1";
    /// Peer addresses served; empty: every peer that reaches the bound address.
    std::vector<std::string> allowedPeers;
    /// A request without end mark is complete after this many milliseconds without bytes
    /// (clients that send no end mark).
    std::int64_t requestQuietMs = 100;
    std::size_t maxRequestBytes = 4 * 1024 * 1024;
    /// A request not complete this many seconds after its first byte is refused.
    std::int64_t requestTimeoutS = 30;
    /// A connection that sends nothing this long is closed.
    std::int64_t idleTimeoutS = 10;
    /// Connections served at once; further peers wait, in the order they came, in the system's
    /// queue of the listening socket until one of these ends (while they wait, each connection
    /// ends after its next reply).
    std::size_t maxConnections = 16;
    /// While peers wait for a place (or for a descriptor), a connection that has sent nothing
    /// for this many milliseconds is closed, so that silent peers cannot keep others out.
    std::int64_t crowdedIdleMs = 1000;
};

/// The answer to one request: the body, sent followed by the terminator, or (closeAfter) an
/// error reply sent as it is, after which the connection closes.
struct Reply {
    std::string body;
    bool closeAfter = false;
};

/// The server's side of the wire, on the host's event loop: it listens, reads each connection
/// into its own buffer, cuts requests at the end mark (or at a pause or the peer's shutdown),
/// and hands them to the handler one at a time in arrival order, connections side by side.
/// A connection with a request waiting is not read from, so what a peer pipelines waits in the
/// peer's socket; a connection has at most one request in the queue, so the queue is bounded by
/// the connections served, and memory by the connections times the request limit. Peers beyond
/// the connections served wait in the listening socket's queue, not refused; while they wait, a
/// connection gives up its place after each reply (and a silent one after crowdedIdleMs), so a
/// waiting peer is accepted within one request of each connection (a request is bounded by
/// requestTimeoutS).
class SocketServer
{
  public:
    /// Makes the reply of one request; it may run the event loop (other requests then wait).
    using Handler = std::function<Reply(const std::string& request)>;
    /// A line of the server's log, with the start time of its span (seconds since midnight,
    /// -1 for none).
    using Logger = std::function<void(const std::string& text, double startTime)>;

    /// Ends a request, and ends every reply but the error reply.
    static constexpr std::string_view kTerminator = "ZY6834";

    SocketServer(platform::ui::EventLoop& loop, ServerLimits limits, Handler handler, Logger log);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    /// Drops every connection and what listened before, then listens on the port. Throws
    /// platform::Error naming the address, the port and the reason (a port another program
    /// holds, say).
    void Listen(std::uint16_t port);
    /// Stops listening and drops every connection.
    void Close();
    bool IsListening() const;
    /// The port listened on (0 when not listening).
    std::uint16_t Port() const;
    std::size_t ConnectionCount() const { return m_clients.size(); }
    /// The bytes read from the connections that are no request yet (a request that ends at a
    /// pause, or one not complete): what a test waits for before it moves a manual clock.
    std::size_t BufferedBytes() const;
    /// True while the handler runs.
    bool Busy() const noexcept { return m_busy; }
    const ServerLimits& Limits() const noexcept { return m_limits; }

    /// Told, for each request answered, when it was complete (and waited for its turn), when the
    /// handler started on it and when it ended: what the queue and the handler cost a request;
    /// the rest of a client's wait is the wire. Nothing when unset.
    std::function<void(std::chrono::steady_clock::time_point queued,
                       std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end)>
        OnHandled;

    /// "WARNING=Socket error: ErrNumber= <n>ErrDesc= <text>", the reply that ends a connection.
    static std::string ErrorReply(std::int32_t number, std::string_view description);

  private:
    struct Client;
    using ClientPtr = std::shared_ptr<Client>;
    void Accept(std::shared_ptr<platform::net::TcpConnection> connection);
    ClientPtr Find(int id) const;
    void OnData(const ClientPtr& client, std::string_view data);
    void TakeRequest(const ClientPtr& client, bool all);
    void Pump();
    void Resume(int id);
    void Refuse(const ClientPtr& client, std::int32_t number, const std::string& description);
    void Drop(int id, bool logClose);
    void ArmIdle(Client& client);
    void Cancel(int& call);
    void PruneClosing();
    /// Accepting pauses while every place is taken and resumes when one frees.
    void UpdateAccepting();
    /// While peers wait for a place or a descriptor: closes the connections silent for
    /// crowdedIdleMs, and looks again a little later.
    void WatchCrowd();
    void CloseSilent();
    /// Whether peers wait in the listening socket's queue because every place is taken (or no
    /// descriptor is left).
    bool PeersWaitForAPlace() const;

    platform::ui::EventLoop& m_loop;
    ServerLimits m_limits;
    Handler m_handler;
    Logger m_log;
    std::unique_ptr<platform::net::TcpListener> m_listener;
    std::map<int, ClientPtr> m_clients;
    /// Connections sending their last reply; kept until they have closed.
    std::vector<std::shared_ptr<platform::net::TcpConnection>> m_closing;
    struct Waiting {
        int id = 0;
        std::string request;
        std::chrono::steady_clock::time_point since;
    };
    std::deque<Waiting> m_queue;
    int m_nextId = 1;
    bool m_busy = false;
    int m_crowdCall = 0;
    /// Set while accepting waits for descriptors (its log line is written once).
    bool m_toldBlocked = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace basin::server
