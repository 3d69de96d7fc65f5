/*
 * Identities are read from /proc and turned into text tags and back, so that a name on disk can
 * later be checked against the processes running then. Current and IsRunning share one reader of
 * the start time, which makes their values comparable. FromTagAtStart cuts off the leading tag and
 * leaves its validation to FromTag.
 */
#include "platform/sys/ProcessIdentity.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform::sys
{

namespace
{

// Field 22 of /proc/<pid>/stat; nothing when the process does not exist. The command name (field
// 2) may hold blanks and parentheses, so the fields are counted after its last ")".
std::optional<std::uint64_t> StartTicksOf(std::int64_t pid)
{
    // For a process that is gone the file does not open, the text stays empty and the search for
    // ")" ends the call.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Counting starts at 3 because the text after the name's ")" begins with the third field.
    for (int number = 3; fields >> field; ++number)
        if (number == 22) {
            std::uint64_t ticks = 0;
            const auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), ticks);
            if (error != std::errc() || end != field.data() + field.size())
                return std::nullopt;
            return ticks;
        }
    return std::nullopt;
}

} // namespace

ProcessIdentity ProcessIdentity::Current()
{
    const std::int64_t pid = ::getpid();
    // When the start time cannot be read it becomes 0, and the identity then counts as running
    // only if a later read yields 0.
    return {pid, StartTicksOf(pid).value_or(0)};
}

bool ProcessIdentity::IsRunning() const
{
    const auto ticks = StartTicksOf(pid);
    return ticks && *ticks == startTicks;
}

std::string ProcessIdentity::Tag() const
{
    return std::to_string(pid) + "-" + std::to_string(startTicks);
}

std::optional<ProcessIdentity> ProcessIdentity::FromTag(std::string_view tag)
{
    const auto dash = tag.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    ProcessIdentity identity;
    const char* end = tag.data() + dash;
    const auto first = std::from_chars(tag.data(), end, identity.pid);
    // The number must reach exactly to the dash, so "12x-5" is refused, as is an id of 0.
    if (first.ec != std::errc() || first.ptr != end || identity.pid <= 0)
        return std::nullopt;
    const auto second =
        std::from_chars(tag.data() + dash + 1, tag.data() + tag.size(), identity.startTicks);
    // Nothing may follow the ticks: "41-900-1" stops at the second dash and is no tag here.
    if (second.ec != std::errc() || second.ptr != tag.data() + tag.size())
        return std::nullopt;
    return identity;
}

std::optional<ProcessIdentity> ProcessIdentity::FromTagAtStart(std::string_view name)
{
    const auto first = name.find('-');
    if (first == std::string_view::npos)
        return std::nullopt;
    // For "41-900-1" the second dash is at 6, leaving "41-900"; without one, find returns npos and
    // the whole name is taken.
    return FromTag(name.substr(0, name.find('-', first + 1)));
}

} // namespace platform::sys
