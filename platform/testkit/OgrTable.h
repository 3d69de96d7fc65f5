#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::testkit
{

/// The values of some fields of a vector layer as GDAL/OGR reads them, without our own readers:
/// what another program finds in a file we wrote. Keyed by feature id; each value in the order
/// of the names, as OGR's text of it, nothing for a field that is not set, is null or does not
/// exist. Empty when the file or the layer cannot be opened.
std::map<std::int64_t, std::vector<std::optional<std::string>>>
OgrFieldTexts(const std::filesystem::path& file, const std::string& layer,
              const std::vector<std::string>& fields);

} // namespace platform::testkit
