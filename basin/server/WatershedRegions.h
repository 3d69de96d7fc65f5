#pragma once

#include "basin/server/ParamsRequest.h"
#include "framework/common/dCollection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::gdb
{
class Row;
}
namespace platform::raster
{
class RasterDataset;
}

namespace basin::server
{

class ServerState;
struct StoredWatershed;

/// What a flow type learns about the watershed's regions.
struct FlowRegions {
    /// Region identifier -> area text, in the region grid's square map units, after folding.
    std::shared_ptr<framework::common::dCollection> areas =
        std::make_shared<framework::common::dCollection>();
    std::string foldWarning;
    /// The whole watershed lies in the undefined region; or the undefined region is one of
    /// several.
    bool wholeUndefined = false, regionUndefined = false;
    /// The region identifiers other than the undefined one, in order.
    std::vector<std::string> regionIds;
    std::string regionList;
    /// A blank and the state's code; the library's name of the state.
    std::string stateText, stateName;
    /// Regression parameter ID (text) and name, in the database's order.
    std::vector<std::pair<std::string, std::string>> regressionParameters;
    /// The definitions' TagNames the regression needs, each with its regression parameter ID.
    std::vector<std::pair<std::string, std::string>> needed;
};

/// The cells of the region grid inside the feature's polygon, per region value: cellArea x
/// count under the value's text. A polygon holding no cell centre gives its whole area to the
/// region under its centroid. Returns the number of regions (0 on any error).
std::int32_t GetRegionAreasInPolygon(const platform::gdb::Row& feature,
                                     const platform::raster::RasterDataset& regionGrid,
                                     framework::common::dCollection& areas, double cellArea);

/// The watershed's areas in the flow type's regions (the local part on the grid, the upstream
/// units from the region table of the units' workspace), the area check, the folding of small
/// regions into the biggest and the undefined region.
void FindRegionAreas(ServerState& state, StoredWatershed& watershed,
                     const platform::raster::RasterDataset& regionGrid, const std::string& table,
                     const std::string& flowType, FlowRegions& regions, ParamsRequest& request);

/// The state of the regions and the regression parameters they need, with the definitions that
/// compute them (GISParameters of the schema database). Throws ParamsRefusal for regions of more
/// than one state, of no state, not in the regression database, or without a schema database.
void FindStateAndParameters(ServerState& state, FlowRegions& regions, ParamsRequest& request);

} // namespace basin::server
