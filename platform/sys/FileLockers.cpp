/*
 * Finds a file's lock holders by matching its device and inode against the lines of /proc/locks,
 * then looks up each remaining process's command for the text returned.
 */
#include "platform/sys/FileLockers.h"

#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::sys
{

namespace
{

// The command name of the process, from the second field of /proc/<pid>/stat ("(sqlite3)").
std::string CommandOf(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The last parenthesis ends the name, as a command may hold some itself: "7 (a) b) S" gives
    // "a) b".
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return {};
    return text.substr(open + 1, close - open - 1);
}

} // namespace

std::string OtherLockers(const std::filesystem::path& file)
{
    struct stat info {
    };
    if (::stat(file.c_str(), &info) != 0)
        return {};
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 1073741824 1073741824"; a lock waiting for
    // another ("1: -> POSIX ...") is no holder.
    std::ifstream locks("/proc/locks");
    // A process with several locks on the file is named once, and the names come in order of pid.
    std::set<long> holders;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind) || kind == "->" ||
            !(fields >> mode >> access >> pid >> device))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // Major and minor are hexadecimal, the inode decimal.
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        // Inode numbers repeat across file systems, so the device must match too. An open file
        // description lock is listed with pid -1 and names no process.
        if (inode == info.st_ino && makedev(major, minor) == info.st_dev && pid != ::getpid() &&
            pid > 0)
            holders.insert(pid);
    }
    std::string named;
    for (const long pid : holders) {
        // Empty when the process has ended since; its pid then stands alone.
        const std::string command = CommandOf(pid);
        named += (named.empty() ? "" : ", ") + std::string("process ") + std::to_string(pid) +
                 (command.empty() ? "" : " (" + command + ")");
    }
    return named;
}

} // namespace platform::sys
