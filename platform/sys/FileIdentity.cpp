/*
 * Reads a folder entry's identity with one fstatat that never follows a symbolic link, so two
 * readings compare as plain integers.
 */
#include "platform/sys/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::sys
{

namespace
{

FileIdentity Of(const struct stat& info)
{
    // One count of nanoseconds: 2 s and 5 ns give 2000000005.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path)
{
    return IdentityAt(AT_FDCWD, path.c_str());
}

std::optional<FileIdentity> IdentityAt(int folderFd, const char* name)
{
    struct stat info {
    };
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return Of(info);
}

bool IsPlainFileOf(int folderFd, const char* name, const FileIdentity& identity)
{
    struct stat info {
    };
    // Type and identity come from the same stat, so the entry cannot change between the two
    // checks; a missing entry gives false.
    return ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           Of(info) == identity;
}

} // namespace platform::sys
