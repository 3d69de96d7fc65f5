/*
 * Keeps the steep cells of WshSlopeGE30 that face north and writes them as WshSlopeGE30N. Worker
 * derives the aspect from RawDEM, FacingNorth turns it into a mask of 1 and 0, and the mask then
 * chooses between the steep value and 0. The elevation grid sets the raster environment, and the
 * steep grid is read aligned to it so that the cells of both match. WshSlopeGE30 has to exist
 * before this command runs.
 */
#include "tools/terrain/clsSlopeGE30N.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Surface.h"
#include "platform/host/Layer.h"
#include "platform/raster/Grid.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;

constexpr const char* kSource = "SlopeGE30NWk";
constexpr const char* kNoLayers = "Problem with the input layers. Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers. Operation cancelled!";

// The north sectors in whole degrees of aspect: from 300 up, and from 0 to 60.
constexpr std::int32_t kNorthWestFrom = 300;
// Both limits are inclusive and are compared with truncated degrees, so an aspect of 60.9 still
// counts as north while 299.9 does not.
constexpr std::int32_t kNorthEastTo = 60;
constexpr std::int32_t kOffNorth = 0;
// Lies outside the mask values 0 and 1, so a missing aspect can't be mistaken for a result.
constexpr std::uint8_t kNoNorth = 255;

// 1 where the whole degrees of the aspect lie in a north sector, 0 elsewhere and on flat cells
// (aspect -1), NoData where the aspect has none: the whole test in one pass over the aspect.
raster::Grid<std::uint8_t> FacingNorth(const raster::Grid<float>& aspect)
{
    raster::Grid<std::uint8_t> north(aspect.Geometry(), 0, kNoNorth);
    for (std::int64_t i = 0; i < aspect.CellCount(); ++i) {
        // Tested before the cast below, because converting a float that doesn't fit the integer
        // type is undefined.
        if (aspect.IsNoData(i)) {
            north[i] = kNoNorth;
            continue;
        }
        const auto degrees = std::int32_t(aspect[i]); // truncated, as Int takes it
        // The sectors meet at 0 degrees, so a cell passes with either test: 310 by the first, 45
        // by the second. A flat cell has -1 and fails both, which is why the lower bound 0 is
        // needed.
        north[i] = degrees >= kNorthWestFrom || (degrees >= 0 && degrees <= kNorthEastTo);
    }
    return north;
}

} // namespace

LayerRequest clsSlopeGE30N::Request() const
{
    // Two inputs and one output, matched by position in each list. Both inputs must be present;
    // the last entry is the grid to be created.
    LayerRequest request;
    request.tags = "RawDEM,WshSlopeGE30,WshSlopeGE30N";
    request.inputs = "1, 1, 0";
    request.creation = "0, 0, 1";
    request.layerTypes = "1,1,1";
    request.shapeTypes = "7,7,7";
    request.allowNull = "False, False, True";
    return request;
}

DriverTexts clsSlopeGE30N::Texts() const
{
    return {"Slope greater than 30 and facing North", "Slope greater than 30 and facing North",
            "Slope greater than 30 and facing North operation successfully completed!",
            "Error occurred while computing Slope greater than 30 and facing North!"};
}

std::int32_t clsSlopeGE30N::Worker(framework::QvProgWorkMgr& manager,
                                   const std::shared_ptr<framework::QvLayers>& layers,
                                   const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto dem = modTerrain::OpenInputRaster(*layers, "RawDEM", kSource, kBadLayers);
        const auto steep =
            modTerrain::OpenInputRaster(*layers, "WshSlopeGE30", kSource, kBadLayers);
        const auto& environment = run.SetEnvironment(manager, dem);

        run.Busy();
        // The elevation cells are read directly because the environment is already theirs, while
        // the steep grid below may have another extent or cell size and is brought onto it.
        const auto demCells = modTerrain::ReadInputCells(
            dem, modTerrain::LayerOf(*layers, "RawDEM")->pLayer()->Name(), kSource);
        const auto steepCells = modTerrain::ReadAligned(steep, environment);
        const auto aspect = analysis::Aspect(analysis::GridRef(demCells, dem.Name()), environment);
        // A steep cell of 1 stays 1 at an aspect of 45 and becomes 0 at 180; a cell that isn't
        // steep is 0 either way.
        const auto facing =
            analysis::Con(FacingNorth(aspect), analysis::GridRef(steepCells, steep.Name()),
                          kOffNorth, environment);
        status = modTerrain::WriteOutputGrid(*Application(), *layers, "WshSlopeGE30N", facing,
                                             environment, "sgt30ntemp",
                                             "FromSlopeGE30N: pRasterIsNothing");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
