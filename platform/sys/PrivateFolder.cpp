/*
 * The folder is made first and judged afterwards, so one found in place passes the same checks as
 * a new one.
 */
#include "platform/sys/PrivateFolder.h"

#include "platform/com/Error.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sys::detail
{

std::string MakePrivateFolder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::strerror(errno);
    struct stat info {
    };
    // lstat describes a link itself; stat would report its target and the link test below could
    // never match.
    if (::lstat(folder.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISLNK(info.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != ::geteuid())
        return "it belongs to another user";
    // Any group or other bit triggers the change: 0755 & 077 is 055, while 0700 gives 0 and skips
    // chmod.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return std::string("its permissions cannot be restricted: ") + std::strerror(errno);
    return {};
}

void RefuseTemporaryFolder(const std::filesystem::path& folder, const std::string& reason)
{
    throw platform::Error(platform::errors::kIo, "SystemFolders",
                          "the private temporary folder " + folder.string() +
                              " is not safe: " + reason);
}

} // namespace platform::sys::detail
