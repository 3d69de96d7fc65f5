/*
 * Checks and parses listen addresses with inet_pton and keeps one process-wide choice behind a
 * mutex. Parsing only returns a value; nothing is stored until ChooseListen is given one.
 * ChosenListen returns a copy, so a later change does not reach a choice already fetched.
 */
#include "platform/net/ListenChoice.h"

#include <algorithm>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>

namespace platform::net
{

namespace
{

/// The module's one value: the user's choice, for the length of the process (set before any
/// server starts, read by each).
struct ListenContext {
    std::mutex mutex;
    std::optional<ListenChoice> chosen;
    static ListenContext& Instance()
    {
        static ListenContext context;
        return context;
    }
};

} // namespace

bool IsNumericAddress(const std::string& address)
{
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

bool IsLoopbackAddress(const std::string& address)
{
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::optional<ListenChoice> ParseListenChoice(const std::string& text)
{
    ListenChoice choice;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // After the bracket comes nothing, or a colon and at least one character: "[::1]" passes,
        // "[::1]:" does not.
        if (close == std::string::npos ||
            (close + 1 < text.size() && (text[close + 1] != ':' || close + 2 == text.size())))
            return std::nullopt;
        choice.address = text.substr(1, close - 1);
        if (close + 1 < text.size())
            port = text.substr(close + 2);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        // Exactly one colon separates a port; "::1" has two and is taken whole below.
        const auto colon = text.find(':');
        if (colon > 0)
            choice.address = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty())
            return std::nullopt;
    } else {
        choice.address = text;
    }
    if (!IsNumericAddress(choice.address))
        return std::nullopt;
    if (!port.empty()) {
        // The length and digit checks run first, so stoul sees at most 99999 and cannot throw.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(port) > 65535)
            return std::nullopt;
        choice.port = static_cast<std::uint16_t>(std::stoul(port));
    }
    return choice;
}

std::optional<ListenChoice> ChosenListen()
{
    auto& context = ListenContext::Instance();
    std::lock_guard lock(context.mutex);
    return context.chosen;
}

void ChooseListen(std::optional<ListenChoice> choice)
{
    auto& context = ListenContext::Instance();
    std::lock_guard lock(context.mutex);
    context.chosen = std::move(choice);
}

} // namespace platform::net
