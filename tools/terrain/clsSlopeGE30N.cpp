#include "tools/terrain/clsSlopeGE30N.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Surface.h"
#include "platform/host/Layer.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;

constexpr const char* kSource = "SlopeGE30NWk";
constexpr const char* kNoLayers = "Problem with the input layers. Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers. Operation cancelled!";

// The north sectors in whole degrees of aspect, and what a flat cell (aspect -1) is moved to so
// that it lies in neither.
constexpr std::int32_t kNorthWestFrom = 300;
constexpr std::int32_t kNorthEastTo = 60;
constexpr std::int32_t kFlatFrom = 0;
constexpr std::int32_t kFlatReplacement = 10000;
constexpr std::int32_t kOffNorth = 0;

} // namespace

LayerRequest clsSlopeGE30N::Request() const
{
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
        const auto demCells = modTerrain::ReadInputCells(
            dem, modTerrain::LayerOf(*layers, "RawDEM")->pLayer()->Name(), kSource);
        const auto steepCells = modTerrain::ReadAligned(steep, environment);
        const auto aspect = analysis::Aspect(analysis::GridRef(demCells, dem.Name()), environment);
        const auto degrees = analysis::Int(aspect, environment);
        const auto northWest = analysis::GreaterThanEqual(degrees, kNorthWestFrom, environment);
        const auto notFlat = analysis::GreaterThanEqual(degrees, kFlatFrom, environment);
        const auto sloped = analysis::Con(notFlat, degrees, kFlatReplacement, environment);
        const auto northEast = analysis::LessThanEqual(sloped, kNorthEastTo, environment);
        const auto north = analysis::Con(northWest, northWest, northEast, environment);
        const auto facing = analysis::Con(north, analysis::GridRef(steepCells, steep.Name()),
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
