// Private to platform/net: what the listener and the connections share of the socket calls.
#pragma once

#include "platform/net/Endpoint.h"

#include <string>
#include <sys/socket.h>

namespace platform::net::detail
{

inline constexpr const char* kSource = "platform::net";

/// The system's text for an errno value ("Address already in use").
std::string Reason(int error);
/// The numeric address and port of a socket address.
Endpoint EndpointOf(const sockaddr_storage& address);
/// Non-blocking and closed on exec; throws platform::Error naming what for.
void PrepareDescriptor(int fd, const std::string& what);

} // namespace platform::net::detail
