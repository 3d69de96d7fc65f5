#pragma once

#include "basin/common/GlobalAggregation.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/GraphicElement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework::common
{
class dCollection;
}
namespace platform::host
{
class Application;
class Map;
class Layer;
class StandaloneTable;
} // namespace platform::host

/// Small procedures the attribute, network and map tools and the statistics share.
namespace tools::shell::modUtilsGeneral
{

/// Statistic codes of GetArrayStatistic: those of the global aggregation's kernel.
using StatisticCode = basin::common::GlobalAggregation::StatisticCode;
using enum basin::common::GlobalAggregation::StatisticCode;

/// The statistic code of a statistic name ("Sum", "Minimum", "Maximum", "Average", "Count",
/// "Median", "Mode", "StandardDeviation"), the name compared trimmed and without regard to
/// case; nothing for any other name.
std::optional<std::int32_t> StatisticCodeOf(std::string_view name);

/// A cursor over a feature layer's selection (refreshed) or, without one, over all its rows;
/// lCount the number of rows, bSelectedOnly which of the two. Host failures pass to the caller.
void GetRowCursor(const platform::host::Layer& pLayer,
                  std::unique_ptr<platform::gdb::Cursor>& pCursor, std::int32_t& lCount,
                  bool& bSelectedOnly);
/// The same over all rows of a stand-alone table.
void GetRowCursor(const platform::host::StandaloneTable& pTable,
                  std::unique_ptr<platform::gdb::Cursor>& pCursor, std::int32_t& lCount,
                  bool& bSelectedOnly);

/// A polygon graphic of the buffer of the feature's shape at the distance; nothing without a
/// feature.
std::optional<platform::host::GraphicElement>
CreateBufferElement(const platform::gdb::Row* pFeature, double dDistance);

/// Makes the host's editor (found through the library's host application) edit pWorkspace: 1
/// it is being edited (also when the editor already edited the same data through another
/// object: that session is the one), 0 it is not (no editor, or an error occurred), 2 the user
/// cancelled the question about the pending edits of another workspace (which then stays as it
/// was). Callers write through the editor's workspace object (Editor::EditWorkspace).
std::int16_t StartEditingWorkspace(const std::shared_ptr<platform::gdb::Workspace>& pWorkspace);

/// Whether the collection has an entry under the key.
bool KeyInCollection(const framework::common::dCollection& pCollection, std::string_view sKey);

/// Shell sort of positions 1 to n of the array (position 0 ignored), ascending or descending.
void ShellSortVariants(std::vector<platform::com::Variant>& vArray, std::int32_t n,
                       bool bAscending);
void SwapValues(platform::com::Variant& a, platform::com::Variant& b);

/// The statistic of positions 1 to n of the array: 1 sum, 2 minimum, 3 maximum, 4 mean,
/// 5 count, 6 median, 7 mode (the value of the first longest run of equal values after an
/// ascending sort; the largest value when none repeats), 8 standard deviation (of a sample:
/// divided by n - 1; 0 for one value). Median and mode sort the caller's array. Returns 0 for
/// n = 0, an unknown code, or values that are not numbers; *pFailed (when given) tells the
/// last case apart from a real 0.
double GetArrayStatistic(std::vector<platform::com::Variant>& vArray, std::int32_t n,
                         std::int32_t lStatCode, bool* pFailed = nullptr);

/// Draws the geometry twice on the map's screen display in red 50, green 50, blue 175 with
/// the not-XOR-pen raster operation (a point or multipoint as 12-point markers, a polyline 4
/// points wide, a polygon filled), 300 milliseconds apart, so that the screen ends as it was.
/// Other kinds draw nothing. The pause is skipped in headless runs.
void FlashGeometry(const platform::geometry::Geometry& pGeometry, platform::host::Map& pMap);

/// The full name of the open map document (the last of the application's templates), or only
/// its folder; "" on any failure.
std::string GetDocumentPath(const platform::host::Application& pApp, bool bFolderOnly);

/// The folder part of a path ("\" or "/" separators), "" when it has no separator after its
/// first character; a path ending in a quote keeps that quote after the folder.
std::string GetDirectoryPart(std::string_view sPath);

} // namespace tools::shell::modUtilsGeneral
