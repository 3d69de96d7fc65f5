#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform::sys
{

/// The file a folder entry is, as the system tells files apart (device and inode), with its size
/// and time of last change, as a file system may give a file made anew the number of one just
/// removed: a name that was renamed over or saved anew since holds another file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of the entry itself, a symbolic link as the link (never followed); nothing when
/// there is no such entry.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

/// The same, of an entry of the folder open as folderFd (no link on the way is followed).
std::optional<FileIdentity> IdentityAt(int folderFd, const char* name);

/// Whether the entry is a plain file (not a link, not a folder) of that identity.
bool IsPlainFileOf(int folderFd, const char* name, const FileIdentity& identity);

} // namespace platform::sys
