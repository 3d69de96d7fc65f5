// Private to platform/host: the ".qmd" file format of MapDocument.
#pragma once

#include <filesystem>
#include <memory>

namespace platform::host
{

class MapDocument;

/// Reads and writes the map document's XML file. Write goes through a temporary file in the
/// target's folder that is renamed into place.
namespace QmdFile
{

void Write(const MapDocument& document, const std::filesystem::path& path);
std::shared_ptr<MapDocument> Read(const std::filesystem::path& path);

} // namespace QmdFile

} // namespace platform::host
