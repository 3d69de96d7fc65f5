#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace platform::testkit
{

/// Every file and folder under a folder by its path there, with a file's size and a hash of its
/// bytes: a run that changed nothing leaves the same snapshot.
std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder);

} // namespace platform::testkit
