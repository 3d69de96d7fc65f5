#include "platform/net/TcpListener.h"

#include "platform/com/Error.h"
#include "platform/net/Sockets.h"
#include "platform/net/TcpConnection.h"
#include "platform/ui/EventLoop.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net
{

namespace
{

/// The socket address of a numeric address and a port; throws when the text is no address.
sockaddr_storage AddressOf(const std::string& address, std::uint16_t port, socklen_t& length)
{
    sockaddr_storage storage{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        length = sizeof v6;
    } else {
        throw Error(errors::kInvalidArgument, detail::kSource,
                    "\"" + address + "\" is not a numeric IPv4 or IPv6 address to listen on.");
    }
    return storage;
}

} // namespace

TcpListener::TcpListener(ui::EventLoop& loop, const std::string& address, std::uint16_t port)
    : m_loop(loop)
{
    socklen_t length = 0;
    const sockaddr_storage wanted = AddressOf(address, port, length);
    const std::string where = Endpoint{address, port}.ToString();
    m_fd = ::socket(wanted.ss_family, SOCK_STREAM, 0);
    if (m_fd < 0)
        throw Error(errors::kIo, detail::kSource,
                    "No socket can be made to listen on " + where + ": " + detail::Reason(errno) +
                        ".");
    const auto fail = [&](const std::string& what) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        throw Error(errors::kIo, detail::kSource,
                    "The server cannot " + what + " " + where + ": " + detail::Reason(error) + ".");
    };
    // A listener of a run that ended a moment ago leaves its port in TIME_WAIT only.
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&wanted), length) < 0)
        fail("listen on");
    if (::listen(m_fd, SOMAXCONN) < 0)
        fail("listen on");
    try {
        detail::PrepareDescriptor(m_fd, "The listening socket on " + where);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    m_local = detail::EndpointOf(bound);
    m_watch = m_loop.WatchFd(m_fd, ui::EventLoop::kReadable, [this](unsigned) { AcceptAll(); });
}

TcpListener::~TcpListener()
{
    *m_alive = false;
    Close();
}

void TcpListener::Close()
{
    if (m_fd < 0)
        return;
    m_loop.UnwatchFd(m_watch);
    m_loop.CancelCall(m_retryCall);
    m_retryCall = 0;
    ::close(m_fd);
    m_fd = -1;
}

void TcpListener::Pause(bool pause)
{
    m_paused = pause;
    UpdateWatch();
}

bool TcpListener::PeersWaiting() const
{
    if (m_fd < 0)
        return false;
    pollfd wait{m_fd, POLLIN, 0};
    return ::poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN) != 0;
}

void TcpListener::UpdateWatch()
{
    if (m_fd >= 0)
        m_loop.SetWatchEvents(m_watch,
                              m_paused || m_blocked ? 0u : unsigned(ui::EventLoop::kReadable));
}

void TcpListener::AcceptAll()
{
    // A bounded number a round: a crowd of peers does not keep the loop from the connections.
    for (int accepted = 0; accepted < 64 && m_fd >= 0 && !m_paused; ++accepted) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            // A peer that gave up before the accept leaves the others to take.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                continue;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // The socket stays readable while the peer waits: watching it now would spin.
                // Accepting rests, and the owner hears of it so that it can free descriptors.
                m_blocked = true;
                UpdateWatch();
                const std::weak_ptr<bool> alive = m_alive;
                m_retryCall = m_loop.CallAfter(kRetryMilliseconds, [this, alive] {
                    if (alive.expired())
                        return;
                    m_retryCall = 0;
                    m_blocked = false;
                    UpdateWatch();
                });
                if (OnAcceptBlocked)
                    OnAcceptBlocked(detail::Reason(error));
            }
            return; // EAGAIN: none left
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = TcpConnection::Adopt(m_loop, fd, detail::EndpointOf(peer));
        if (OnConnection)
            OnConnection(std::move(connection));
    }
}

} // namespace platform::net
