#pragma once

#include <cstdint>
#include <string>

namespace platform::net
{

/// An address and a port: an IPv4 or IPv6 address as numeric text ("127.0.0.1", "::1").
struct Endpoint {
    std::string address;
    std::uint16_t port = 0;

    /// "127.0.0.1:1225", "[::1]:1225".
    std::string ToString() const;
    bool operator==(const Endpoint&) const = default;
};

} // namespace platform::net
