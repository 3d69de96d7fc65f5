#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace platform::testkit
{

/// Every file and folder under a folder: a file by its size and a hash of its bytes, a folder as
/// such, keyed by the path relative to the folder. Two snapshots are equal when nothing under
/// the folder was made, changed or removed between them. Entries whose first path part is
/// `skipped` (a folder of the session's own, say) are left out.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot SnapshotOf(const std::filesystem::path& folder, const std::string& skipped = {});

} // namespace platform::testkit
