#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::sys
{

/// A process as the system knows it: its id and the time it started (in clock ticks after boot).
/// Together they name one process even after its id has been given to another.
struct ProcessIdentity {
    std::int64_t pid = 0;
    std::uint64_t startTicks = 0;

    /// The running process.
    static ProcessIdentity Current();
    /// Whether this very process still runs: a later process with the same id is another one.
    bool IsRunning() const;
    /// "<pid>-<startTicks>", the form names of temporaries carry.
    std::string Tag() const;
    /// The identity a Tag names, or nothing when the text is no tag.
    static std::optional<ProcessIdentity> FromTag(std::string_view tag);
    /// The identity of the tag a name begins with ("<pid>-<startTicks>" alone or followed by
    /// "-" and more, as the names of temporaries go on), or nothing when it begins with none.
    static std::optional<ProcessIdentity> FromTagAtStart(std::string_view name);

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

} // namespace platform::sys
