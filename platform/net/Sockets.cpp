/*
 * Helpers between the raw socket calls and their callers: they turn an errno into text and a
 * socket address into an Endpoint, and set up a descriptor for use with an event loop.
 */
#include "platform/net/Sockets.h"

#include "platform/com/Error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>

namespace platform::net::detail
{

std::string Reason(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

Endpoint EndpointOf(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return {text, ntohs(v6.sin6_port)};
    }
    // Any family other than AF_INET6 is read as IPv4.
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return {text, ntohs(v4.sin_port)};
}

void PrepareDescriptor(int fd, const std::string& what)
{
    // The current flags are read first so that O_NONBLOCK is added to them instead of replacing
    // them.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 ||
        ::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
        throw Error(errors::kIo, kSource,
                    what + " cannot be made non-blocking: " + Reason(errno) + ".");
}

} // namespace platform::net::detail
