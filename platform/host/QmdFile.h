// Private to platform/host: the ".qmd" file format of MapDocument.
#pragma once

#include "platform/com/Variant.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::host
{

class MapDocument;

/// Reads and writes the map document's XML file. Write goes through a temporary file in the
/// target's folder that is renamed into place.
namespace QmdFile
{

void Write(const MapDocument& document, const std::filesystem::path& path);
/// The text a file of the document holds, with these streams in place of the document's own.
/// Throws platform::Error when a stream holds an object.
std::string Text(const MapDocument& document,
                 const std::map<std::string, std::vector<com::Variant>>& streams);
std::shared_ptr<MapDocument> Read(const std::filesystem::path& path);

} // namespace QmdFile

} // namespace platform::host
