/*
 * Answers questions about the system, the user and the host directly from POSIX calls, keeping
 * nothing between calls; a failed query gives defaults, a fallback or an empty string rather than
 * an exception.
 */
#include "platform/sys/MachineInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform::sys
{

OsVersionInfo OsVersion()
{
    OsVersionInfo info;
    struct utsname names {
    };
    if (::uname(&names) == 0) {
        unsigned major = 0;
        unsigned minor = 0;
        unsigned patch = 0;
        // Parsing stops at the first mismatch: "5.4.17-generic" gives 3 numbers, version "5.04"
        // and build 17, while "5.4-generic" gives 2 and build 0.
        const int parsed = std::sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
        if (parsed >= 2) {
            info.platformId = 2;
            char version[32];
            std::snprintf(version, sizeof version, "%u.%02u", major, minor);
            info.version = version;
            info.build = static_cast<std::int16_t>(parsed == 3 ? patch % 65536u : 0u);
        }
        const std::string machine = names.machine;
        if (machine == "x86_64")
            info.processorType = "8664";
        else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
            info.processorType = "586";
        else
            info.processorType = "0";
    } else {
        info.processorType = "0";
    }
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.processorCount = std::to_string(count > 0 ? count : 1);
    return info;
}

std::string UserName()
{
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    // Holds the strings entry points to, so the name must be copied into the returned string
    // before this goes out of scope.
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    for (const char* variable : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    return {};
}

std::string ComputerName()
{
    char name[256] = {};
    // The last byte stays zero, so a truncated name is still terminated.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string host = name;
    // Without a dot, find gives npos and substr keeps the whole name.
    return host.substr(0, host.find('.'));
}

} // namespace platform::sys
