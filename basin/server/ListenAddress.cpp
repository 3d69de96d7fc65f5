/*
 * Settles the one address the server listens on from a stored setting and the user's own choice.
 * The choice made for the host comes first, then the setting, and a setting that reaches beyond
 * this machine needs a yes in a message box. Whatever address results is checked once more, so the
 * final warning covers both ways of getting there.
 */
#include "basin/server/ListenAddress.h"

#include "platform/net/ListenChoice.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

namespace basin::server
{

namespace
{

constexpr const char* kLoopback = "127.0.0.1";

/// Whether a user sees the window's questions: the headless driver (a command line, a test)
/// has nobody to ask, and a question there would either fail the start or answer for the user.
bool AUserCanBeAsked()
{
    // Without a driver the answer is no, just as with a headless one.
    auto* driver = platform::ui::ActiveDriverIfSet();
    return driver && !dynamic_cast<platform::ui::HeadlessDriver*>(driver);
}

} // namespace

std::string ResolveListenAddress(const std::string& configured,
                                 const std::function<void(const std::string&)>& log)
{
    // Text that is no numeric address counts as not reaching beyond, so it passes without a
    // question or a warning.
    const auto beyondThisMachine = [](const std::string& address) {
        return platform::net::IsNumericAddress(address) &&
               !platform::net::IsLoopbackAddress(address);
    };
    std::string address = configured.empty() ? kLoopback : configured;
    if (const auto chosen = platform::net::ChosenListen()) {
        if (!configured.empty() && configured != chosen->address)
            log("The configuration's BindAddress " + configured +
                " gives way to the address the user chose, " + chosen->address + ".");
        address = chosen->address;
    } else if (beyondThisMachine(address)) {
        // The order matters: MsgBox runs only when somebody can answer it. The second button, No,
        // is the default.
        const bool agreed =
            AUserCanBeAsked() &&
            platform::ui::MsgBox(
                "The map document's configuration asks the server to listen on " + address +
                    ", where other machines can reach it and its data. "
                    "Listen there?",
                platform::ui::kYesNo | platform::ui::kExclamation | platform::ui::kDefaultButton2,
                "Open Socket") == platform::ui::kYes;
        if (!agreed) {
            log("The configuration asks the server to listen on " + address + "; it listens on " +
                kLoopback +
                " only: listening beyond this machine needs the user's own choice "
                "(plotvane --listen " +
                address + ").");
            address = kLoopback;
        }
    }
    if (beyondThisMachine(address))
        log("WARNING: the server listens on " + address +
            ", where other machines can reach it and its data.");
    return address;
}

} // namespace basin::server
