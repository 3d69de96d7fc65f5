/*
 * Turns the slope grid WshSlope into a grid of 1 and 0 by comparing each cell with 30 and writes
 * it as WshSlopeGE30. Worker checks the layers, opens the slope grid, refuses one in degrees, and
 * then reads, compares and writes under one raster environment taken from that grid. Errors raised
 * on the way end in its catch block, which turns them into the returned status.
 */
#include "tools/terrain/clsSlopeGE30.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/host/Layer.h"
#include "tools/terrain/modTerrain.h"

#include <algorithm>
#include <cctype>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;

constexpr const char* kSource = "SlopeGE30Wk";
constexpr const char* kNoLayers = "Problem with the input layers. Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers. Operation cancelled!";

// Whether a band's unit text says the values are angles in degrees.
bool IsDegrees(std::string unit)
{
    // The text is a copy, so lowering its case leaves the caller's unit alone. The characters pass
    // as unsigned char because tolower is undefined for negative values.
    std::transform(unit.begin(), unit.end(), unit.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The match is exact after lowering: "Degrees" counts, while an empty unit or any other
    // spelling does not and is taken as percent rise.
    return unit == "degree" || unit == "degrees" || unit == "deg";
}

} // namespace

LayerRequest clsSlopeGE30::Request() const
{
    // The lists are read by position, so a new tag needs an entry in each of them. Here WshSlope
    // is the input that may not be null, and WshSlopeGE30 is the grid to be created.
    LayerRequest request;
    request.tags = "WshSlope,WshSlopeGE30";
    request.inputs = "1, 0";
    request.creation = "0, 1";
    request.layerTypes = "1,1";
    request.shapeTypes = "7,7";
    request.allowNull = "False, True";
    return request;
}

DriverTexts clsSlopeGE30::Texts() const
{
    return {"Slope greater than 30", "Slope greater than 30",
            "Slope greater than 30 operation successfully completed!",
            "Error occurred while computing Slope greater than 30!"};
}

std::int32_t clsSlopeGE30::Worker(framework::QvProgWorkMgr& manager,
                                  const std::shared_ptr<framework::QvLayers>& layers,
                                  const std::string& title)
{
    std::int32_t status = 0;
    // Declared outside the try block, so it lives until the function returns, also while the catch
    // block reports an error.
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto slope = modTerrain::OpenInputRaster(*layers, "WshSlope", kSource, kBadLayers);
        const std::string layerName = modTerrain::LayerOf(*layers, "WshSlope")->pLayer()->Name();
        // 30 is a slope in percent rise: a grid of degrees would mark slopes above 30 degrees
        // (58 percent) instead.
        if (IsDegrees(slope.UnitType()))
            modTerrain::Raise(20003, kSource,
                              "The slope grid " + layerName + " holds degrees (its unit is \"" +
                                  slope.UnitType() +
                                  "\"); slopes greater than 30 are taken in percent rise.");
        const auto& environment = run.SetEnvironment(manager, slope);

        run.Busy();
        const auto cells = modTerrain::ReadInputCells(slope, layerName, kSource);
        // The comparison is strict: a cell of 30.0 gives 0 and one of 30.1 gives 1.
        const auto steep =
            analysis::GreaterThan(analysis::GridRef(cells, slope.Name()),
                                  analysis::Constant(30.0, true, environment), environment);
        status =
            modTerrain::WriteOutputGrid(*Application(), *layers, "WshSlopeGE30", steep, environment,
                                        "sgt30temp", "FromSlopeGE30: pRasterIsNothing");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
