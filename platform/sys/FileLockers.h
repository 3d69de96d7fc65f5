#pragma once

#include <filesystem>
#include <string>

namespace platform::sys
{

/// The other processes that hold a lock on the file (the system's record of locks, as a
/// database library takes them), as "process <pid> (<command>)", joined by ", "; "" when none
/// does or the system keeps no such record.
std::string OtherLockers(const std::filesystem::path& file);

} // namespace platform::sys
