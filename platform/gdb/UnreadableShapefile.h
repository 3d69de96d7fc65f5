#pragma once

#include <filesystem>
#include <string>

namespace platform::gdb
{

/// Why a ".shp" file is no shapefile that can be read, in the words of GDAL's shapefile driver
/// opening it alone and read-only (its ".shx" or its shapes missing or broken); "" when it opens.
/// A folder's workspace passes such a file over, so this is the one place its reason is heard.
std::string UnreadableShapefile(const std::filesystem::path& file);

} // namespace platform::gdb
