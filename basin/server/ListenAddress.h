#pragma once

#include <functional>
#include <string>

namespace basin::server
{

/// The address the server listens on. A stored configuration (the document's BindAddress)
/// never widens the server beyond this machine by itself: the user's own choice
/// (platform::net::ChosenListen: the host's command line) wins; a configured loopback
/// address is used as it is, and so is a text that is no numeric address (the listener then
/// refuses it by name); a configured wider address is used only when the user agrees in the
/// window (a headless run has nobody to ask), else the server stays on 127.0.0.1 and says so.
/// Listening beyond loopback is logged as a warning naming the address.
std::string ResolveListenAddress(const std::string& configured,
                                 const std::function<void(const std::string&)>& log);

} // namespace basin::server
