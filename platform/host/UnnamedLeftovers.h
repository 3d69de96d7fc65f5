#pragma once

#include <filesystem>

namespace platform::host
{

class MapDocument;

/// Removes what runs killed between their database's commit and their document's save made and
/// left unnamed (the classes the records beside the document list, platform::sys::MadeRecord,
/// that no layer or table of the document names), then the records. Errors are passed over:
/// opening a document never fails for it.
void RemoveUnnamedLeftovers(const MapDocument& document, const std::filesystem::path& path);

} // namespace platform::host
