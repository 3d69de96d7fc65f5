/*
 * Runs a non-blocking TCP socket on an event loop. Adopt and Connect both end in Start, which
 * registers the watch; from then on OnReady leads to WriteSome and ReadSome. Outgoing bytes wait
 * in m_out, where m_outOffset marks how many the socket has taken, and UpdateWatch derives the
 * watched events from that queue and the state flags. An orderly close drains the queue, shuts the
 * sending side down and reads on until the peer ends or the linger time passes.
 */
#include "platform/net/TcpConnection.h"

#include "platform/com/Error.h"
#include "platform/net/Sockets.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Poll.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::net
{

namespace
{

using ui::EventLoop;

/// How long a closing connection reads on (and throws away) what the peer still sends, so that
/// the peer reads the last reply before the end of the stream rather than a reset.
constexpr std::int64_t kLingerMilliseconds = 5000;

/// Queued bytes already sent are dropped once they are this many and more than what is left.
constexpr std::size_t kCompactAt = 1 << 20;

using std::chrono::steady_clock;

/// A connected socket to one of the host's addresses, or -1 with the reason of the last try.
int ConnectOne(const addrinfo& address, steady_clock::time_point deadline, std::string& reason)
{
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = detail::Reason(errno);
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        reason = detail::Reason(errno);
        ::close(fd);
        return -1;
    }
    for (;;) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) {
            reason = "no answer in time";
            ::close(fd);
            return -1;
        }
        pollfd wait{fd, POLLOUT, 0};
        if (ui::PollFor({&wait, 1}, left) <= 0)
            continue; // the time passed (looked at above), or a signal came
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded (0)
        // or why it failed.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0)
            return fd;
        reason = detail::Reason(error);
        ::close(fd);
        return -1;
    }
}

} // namespace

TcpConnection::TcpConnection(ui::EventLoop& loop, int fd, Endpoint peer)
    : m_loop(loop), m_fd(fd), m_peer(std::move(peer))
{
}

std::shared_ptr<TcpConnection> TcpConnection::Adopt(ui::EventLoop& loop, int fd, Endpoint peer)
{
    // The descriptor belongs to this call from the start, so it is closed here when no connection
    // object exists yet to do it.
    try {
        detail::PrepareDescriptor(fd, "The connection with " + peer.ToString());
    } catch (...) {
        ::close(fd);
        throw;
    }
    // The constructor is private, which rules out make_shared. Start must wait until the
    // shared_ptr exists, because weak_from_this gives an empty pointer before that.
    std::shared_ptr<TcpConnection> connection(new TcpConnection(loop, fd, std::move(peer)));
    connection->Start();
    return connection;
}

std::shared_ptr<TcpConnection> TcpConnection::Connect(ui::EventLoop& loop, const std::string& host,
                                                      std::uint16_t port, std::int64_t timeout)
{
    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        status != 0)
        throw Error(errors::kNotFound, detail::kSource,
                    "The host " + host + " cannot be found: " + ::gai_strerror(status) + ".");
    // All addresses share this one deadline: with a timeout of 1000 and a first address that fails
    // after 700 ms, the second has 300 ms left. The name lookup above is not counted.
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeout);
    std::string reason = "it has no address";
    int fd = -1;
    sockaddr_storage peer{};
    for (const addrinfo* address = found; address && fd < 0; address = address->ai_next) {
        fd = ConnectOne(*address, deadline, reason);
        if (fd >= 0)
            std::memcpy(&peer, address->ai_addr, address->ai_addrlen);
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        throw Error(errors::kIo, detail::kSource,
                    "No connection can be made to " + where + ": " + reason + ".");
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return Adopt(loop, fd, detail::EndpointOf(peer));
}

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Start()
{
    // The loop's callback holds only a weak reference, so the watch does not keep the connection
    // alive.
    std::weak_ptr<TcpConnection> weak = weak_from_this();
    m_watch = m_loop.WatchFd(m_fd, EventLoop::kReadable, [weak](unsigned ready) {
        if (auto self = weak.lock())
            self->OnReady(ready);
    });
}

void TcpConnection::Send(std::string_view bytes)
{
    if (m_fd < 0 || m_closeWhenSent)
        return;
    m_out.append(bytes);
    WriteSome();
}

void TcpConnection::PauseReading(bool pause)
{
    m_paused = pause;
    UpdateWatch();
}

void TcpConnection::CloseWhenSent()
{
    if (m_fd < 0 || m_closeWhenSent)
        return;
    // From here on Send ignores new bytes, so the queue can only shrink. If it is already empty,
    // WriteSome goes straight to the shutdown.
    m_closeWhenSent = true;
    WriteSome();
}

void TcpConnection::Close()
{
    if (m_fd < 0)
        return;
    // The watch goes before the descriptor is closed, since the system may hand the same number to
    // the next socket opened.
    m_loop.UnwatchFd(m_watch);
    ::close(m_fd);
    m_fd = -1;
    m_out.clear();
    m_outOffset = 0;
}

void TcpConnection::UpdateWatch()
{
    if (m_fd < 0)
        return;
    // After the peer's end of stream a socket stays readable, and with nothing queued it is
    // usually writable. Watching for either then would wake the loop again and again for no work.
    unsigned events = 0;
    // A closing connection reads on to throw away what still comes.
    if ((!m_paused || m_closeWhenSent) && !m_peerShutdown)
        events |= EventLoop::kReadable;
    if (PendingSend() > 0)
        events |= EventLoop::kWritable;
    m_loop.SetWatchEvents(m_watch, events);
}

void TcpConnection::OnReady(unsigned ready)
{
    const auto self = shared_from_this(); // a callback may drop the owner's reference
    if ((ready & EventLoop::kError) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
        Fail(error != 0 ? detail::Reason(error) : std::string("the socket failed"));
        return;
    }
    if ((ready & EventLoop::kWritable) != 0)
        WriteSome();
    // WriteSome may have closed the socket or run a callback that paused reading, so the state is
    // checked again. A hang-up is read like data: recv returns what is left and then the end or
    // the error.
    if (m_fd >= 0 && (ready & (EventLoop::kReadable | EventLoop::kHangUp)) != 0 &&
        !m_peerShutdown && (!m_paused || m_closeWhenSent))
        ReadSome();
}

void TcpConnection::ReadSome()
{
    // The connections of a thread share this buffer and OnData gets a view into it, so a callback
    // that needs the bytes later must copy them.
    thread_local std::vector<char> buffer(kReadChunk);
    // A few chunks a round: one busy peer does not keep the loop from the others.
    for (int chunk = 0; chunk < 4 && m_fd >= 0; ++chunk) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            if (m_closeWhenSent)
                continue; // the connection is going: what comes now is not read
            if (OnData)
                OnData(std::string_view(buffer.data(), std::size_t(n)));
            // OnData may have paused reading; what is left stays in the socket's buffer.
            if (m_paused && !m_closeWhenSent)
                return;
            continue;
        }
        if (n == 0) {
            m_peerShutdown = true;
            // Both directions are finished. With bytes still queued, WriteSome closes after the
            // last of them instead.
            if (m_closeWhenSent && PendingSend() == 0) {
                Close();
                return;
            }
            UpdateWatch();
            if (OnPeerShutdown && !m_closeWhenSent)
                OnPeerShutdown();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            Fail(detail::Reason(errno));
        return;
    }
}

void TcpConnection::WriteSome()
{
    while (m_fd >= 0 && PendingSend() > 0) {
        // MSG_NOSIGNAL makes a send to a vanished peer fail with EPIPE instead of raising SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(m_fd, m_out.data() + m_outOffset, PendingSend(), MSG_NOSIGNAL);
        if (n > 0) {
            m_outOffset += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Fail(detail::Reason(errno));
        return;
    }
    if (m_fd < 0)
        return;
    if (m_outOffset == m_out.size()) {
        m_out.clear();
        m_outOffset = 0;
    } else if (m_outOffset >= kCompactAt && m_outOffset > m_out.size() / 2) {
        // Erasing moves the remainder to the front, so it is done rarely: with 3 MiB queued,
        // nothing moves at 1 MiB sent, but at 2 MiB the last 1 MiB does.
        m_out.erase(0, m_outOffset);
        m_outOffset = 0;
    }
    UpdateWatch();
    if (PendingSend() != 0)
        return;
    if (m_closeWhenSent) {
        if (m_peerShutdown) {
            Close();
            return;
        }
        // Keeps the shutdown and the timer to one per connection.
        if (m_lingering)
            return;
        // The end of our stream; what the peer still sends is read and dropped for a while.
        m_lingering = true;
        ::shutdown(m_fd, SHUT_WR);
        std::weak_ptr<TcpConnection> weak = weak_from_this();
        // The timer is not cancelled if the peer ends first; it then finds the object gone, or
        // Close returns at once.
        m_loop.CallAfter(kLingerMilliseconds, [weak] {
            if (auto self = weak.lock())
                self->Close();
        });
        return;
    }
    if (OnSent)
        OnSent();
}

void TcpConnection::Fail(const std::string& reason)
{
    // A failure after CloseWhenSent closes the connection without a report to OnError.
    const bool closing = m_closeWhenSent;
    Close();
    if (OnError && !closing)
        OnError(reason);
}

} // namespace platform::net
