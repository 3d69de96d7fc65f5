#pragma once

#include "platform/com/DateTime.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sys
{

/// Attribute bits of folder entries, as the original's: a plain file has none.
namespace attributes
{
inline constexpr int kNormal = 0;
inline constexpr int kReadOnly = 1; ///< the owner may not write it (reported, never a filter)
inline constexpr int kHidden = 2;   ///< the name starts with "."
inline constexpr int kSystem =
    4; ///< neither a file nor a folder: device, socket, pipe, dangling link
inline constexpr int kFolder = 16;
} // namespace attributes

/// One entry of a folder listing.
struct FolderEntry {
    std::string name; ///< the file or folder name, without a path
    int attributes = attributes::kNormal;

    friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

/// The entries of a folder, sorted by name, without "." and "..". Plain files are always
/// listed; an entry with the hidden, system or folder bit is listed only when the mask has
/// that bit too (a hidden folder needs kHidden | kFolder). The pattern matches names without
/// regard to case, "*" any run and "?" one character; "*.*" matches every name. Throws
/// platform::Error naming the folder when it does not exist or cannot be read.
std::vector<FolderEntry> ListFolder(std::string_view folder, int attributeMask = 0,
                                    std::string_view pattern = "*");

/// The attributes of one file or folder, as in a listing, plus kReadOnly; throws
/// platform::Error naming the path when it does not exist.
int FileAttributes(std::string_view path);

/// True when a file or folder exists at the path (either separator accepted).
bool PathExists(std::string_view path);

/// Creates a folder with every missing parent; an existing folder is fine. Throws when a
/// file stands in the way or the folder cannot be made.
void CreateFolder(std::string_view folder);

/// Creates the folders above a file, treating the last part of the path as the file's name.
void CreateParentFolders(std::string_view filePath);

/// Deletes one file. Throws platform::Error when the name holds a wildcard ("*" or "?"), when it
/// names a folder, or when there is no such file.
void DeleteFile(std::string_view filePath);

/// Removes an empty folder; throws when it is missing, not empty or not a folder.
void RemoveFolder(std::string_view folder);

/// Removes a file or folder with everything in it, and returns the number of entries removed
/// (0 when it does not exist). Symbolic links inside are removed, never followed. Refuses, with
/// platform::Error, a relative path, "/", the home folder or any folder above it, and any path
/// that is not inside (or equal to) ownedRoot, the folder the caller manages; ownedRoot itself is
/// held to the same rules. Never changes the current folder.
std::uintmax_t RemoveTree(std::string_view path, std::string_view ownedRoot);

/// The time a file or folder was last modified, in local time; throws when it does not exist.
com::Date FileDateTime(std::string_view path);

/// The length of a file in bytes; throws when it does not exist or is a folder.
std::int64_t FileLength(std::string_view path);

/// The current folder, without a trailing separator.
std::string CurrentFolder();

/// Changes the current folder; throws platform::Error naming it when that fails.
void SetCurrentFolder(std::string_view folder);

/// True when the name matches the pattern as ListFolder matches it.
bool MatchesPattern(std::string_view name, std::string_view pattern);

} // namespace platform::sys
