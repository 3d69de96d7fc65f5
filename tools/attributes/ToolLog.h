#pragma once

#include <filesystem>
#include <string>

namespace platform::host
{
class Application;
}

namespace tools::attributes
{

/// Writes a tool's error list in place of an older one, in the map document's folder or, for a
/// document never saved, in the user's log folder; the file is written beside its place and put
/// there whole (a link planted at the name cannot redirect it). Returns the file's full path.
/// Throws platform::Error naming the file when it cannot be written.
std::filesystem::path WriteToolLog(const platform::host::Application& app,
                                   const std::string& fileName, const std::string& text);

} // namespace tools::attributes
