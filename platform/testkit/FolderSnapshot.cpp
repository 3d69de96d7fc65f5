/*
 * Walks a folder tree and turns each entry into a name and a short description, so that two trees,
 * or one tree at two moments, can be compared as maps.
 */
#include "platform/testkit/FolderSnapshot.h"

#include <fstream>
#include <functional>
#include <sstream>

namespace platform::testkit
{

namespace fs = std::filesystem;

FolderSnapshot SnapshotOf(const fs::path& folder, const std::string& skipped)
{
    FolderSnapshot entries;
    for (auto entry = fs::recursive_directory_iterator(folder);
         entry != fs::recursive_directory_iterator(); ++entry) {
        const fs::path relative = fs::relative(entry->path(), folder);
        // Only the first path part is compared: with "lock" skipped, "lock/a" is left out but
        // "data/lock" stays.
        if (!skipped.empty() && *relative.begin() == skipped) {
            // Children would fail the same test one by one; this saves walking them.
            if (entry->is_directory())
                entry.disable_recursion_pending();
            continue;
        }
        const std::string name = relative.string();
        if (entry->is_directory()) {
            entries[name] = "folder";
            continue;
        }
        std::ifstream in(entry->path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // std::hash need only give equal results within one run of a program, so compare snapshots
        // taken by the same process.
        entries[name] = std::to_string(entry->file_size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>{}(bytes.str()));
    }
    return entries;
}

} // namespace platform::testkit
