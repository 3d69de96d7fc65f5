#pragma once

#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host
{
class Layer;
class MapDocument;
} // namespace platform::host

/// The library's settings reader and writer and the geometry and selection procedures the
/// characterisation workers share.
namespace morphology::MiscUtil
{

inline constexpr const char* kFunctionDataMgt = "DataMgtMorphology";
inline constexpr const char* kFunctionArea = "DrainageAreaCharacterization";
inline constexpr const char* kFunctionBoundary = "DrainageBoundaryCharacterization";

/// The one reader of a flag text: "TRUE" or "1" (trimmed, any case) are true.
bool FlagText(std::string_view text);

/// Refreshes the morphology settings of the library context from the configuration:
/// IsTerrainTIN always, the area settings for "DrainageAreaCharacterization", the boundary
/// settings for "DrainageBoundaryCharacterization" (exact names). Stops at its first failure.
void ReadMorphologySettings(std::string_view functionName);

/// Writes a parameter element of a function of the library's configuration: the element's text
/// is replaced, or a new element of that name is appended to the function element. Throws when
/// the configuration has no element for the function.
void WriteSetting(std::string_view functionName, std::string_view key, std::string_view text);

/// The Help button of the library's dialogs: the topic in a message box without a help file,
/// else the help document at the topic (only a document is ever opened); failures end it
/// silently.
void ShowHelp(const std::string& helpFile, const std::string& topic);

/// Puts a saved selection back on a layer, tells the focus map and redraws; failures ignored.
void RestoreLayerSelection(const std::vector<std::int64_t>& selection, platform::host::Layer* layer,
                           platform::host::MapDocument* document);

/// The polygon snapped to a grid 250 times coarser than its spatial reference's, as a copy (the
/// shared reference is never changed); nothing for another type, without a reference or on
/// failure.
std::optional<platform::geometry::Geometry>
SimplifyInNarrowDomain(const platform::geometry::Geometry& polygon);
/// The spacing of the grid SimplifyInNarrowDomain snaps to, in map units of the reference.
double NarrowDomainStep(const platform::geometry::SpatialReference& reference);

/// The second curve, reversed unless its end lies within the document's search tolerance of the
/// reference curve's end; nothing when either is empty.
std::optional<platform::geometry::Geometry>
MatchCurveOrientation(const platform::geometry::Geometry& reference,
                      const platform::geometry::Geometry& curve,
                      const platform::host::MapDocument* document);

} // namespace morphology::MiscUtil
