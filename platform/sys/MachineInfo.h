#pragma once

#include <cstdint>
#include <string>

namespace platform::sys
{

/// Facts about the operating system and the machine, in the shape the original reported them.
struct OsVersionInfo {
    /// Platform identifier: 2, the value of the current desktop platform family (0 and 1 named
    /// long-gone systems); -1 when the query failed.
    std::int16_t platformId = -1;
    /// "major.minor" with two digits for the minor number ("6.01"); empty when unknown.
    std::string version;
    /// Build number (the kernel's patch level), modulo 65536; -1 when unknown.
    std::int16_t build = -1;
    /// Processor-type code in decimal: "8664" for x86-64, "586" for 32-bit x86, "0" otherwise.
    std::string processorType;
    /// Number of processors online, in decimal.
    std::string processorCount;
};

/// Reads the facts once per call from uname and sysconf.
OsVersionInfo OsVersion();

/// The login name of the user running the process (password database, then $USER).
std::string UserName();

/// The computer's name: the host name up to its first ".".
std::string ComputerName();

} // namespace platform::sys
