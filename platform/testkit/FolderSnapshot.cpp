#include "platform/testkit/FolderSnapshot.h"

#include <fstream>
#include <functional>
#include <sstream>

namespace platform::testkit
{

namespace fs = std::filesystem;

std::map<std::string, std::string> FolderSnapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            entries[name] = "folder";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        entries[name] = std::to_string(entry.file_size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>{}(bytes.str()));
    }
    return entries;
}

} // namespace platform::testkit
