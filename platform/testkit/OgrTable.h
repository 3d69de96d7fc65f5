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

/// Every row of a layer (every layer when none is named, each headed "layer <name>") as text,
/// one line a row: its feature id, its fields' texts ("<null>" for null) and its shape's WKT.
/// The file is opened for update, as a GIS that edits it would open it, so that the journal a
/// killed process left is rolled back first. "<does not open>" or "<none>" when the file or
/// the layer is not there.
std::string OgrRowsText(const std::filesystem::path& file, const std::string& layer = {});

} // namespace platform::testkit
