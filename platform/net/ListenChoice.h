#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::net
{

/// Whether the text is a numeric IPv4 or IPv6 address ("127.0.0.1", "::1").
bool IsNumericAddress(const std::string& address);
/// Whether a numeric address reaches this machine only: 127.0.0.0/8, ::1 and the IPv4-mapped
/// loopback. Names ("localhost") and wildcards ("0.0.0.0", "::") are not.
bool IsLoopbackAddress(const std::string& address);

/// Where the user chose for the servers of this run to listen (the host's command line, the
/// window's question): a stored configuration never widens a server beyond loopback on its own.
struct ListenChoice {
    /// A numeric address.
    std::string address = "127.0.0.1";
    /// The port (0: one the system picks); nothing: the server's configured one.
    std::optional<std::uint16_t> port;
};

/// "ADDRESS", "ADDRESS:PORT", "[IPV6]:PORT" or ":PORT" (loopback at that port); nothing when
/// the text is none of these, the address is not numeric or the port is no number to 65535.
std::optional<ListenChoice> ParseListenChoice(const std::string& text);

/// The user's choice; nothing when the user chose none.
std::optional<ListenChoice> ChosenListen();
/// Sets (or, with nothing, clears) the user's choice.
void ChooseListen(std::optional<ListenChoice> choice);

} // namespace platform::net
