/*
 * Formats an endpoint as text, bracketing IPv6 so that its port stays distinguishable.
 */
#include "platform/net/Endpoint.h"

namespace platform::net
{

std::string Endpoint::ToString() const
{
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

} // namespace platform::net
