// The grid steps of the terrain chain (TerrainSteps.h): the computations the single commands and
// the batch chain share.
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/Walls.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "tools/terrain/TerrainSteps.h"

#include <cmath>
#include <utility>

namespace tools::terrain::steps
{

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;

// The vector steps raise the same number for general failures and keep 20000 for a cancelled run,
// so a caller can tell the two apart.
constexpr std::int32_t kGeneralFailure = 20003;

// The extent of the cells of the outer wall, widened by three cells on every side.
raster::Extent WidenedWallExtent(const raster::Grid<std::uint8_t>& wallCells,
                                 const std::string& layerName, const std::string& source)
{
    const auto& g = wallCells.Geometry();
    // A cell belongs to the wall when it holds any value at all; the value itself plays no part.
    auto taken = [&](std::int64_t r, std::int64_t c) { return !wallCells.IsNoData(r, c); };
    auto rowTaken = [&](std::int64_t r) {
        for (std::int64_t c = 0; c < g.cols; ++c)
            if (taken(r, c))
                return true;
        return false;
    };
    std::int64_t firstRow = 0, lastRow = g.rows - 1;
    while (firstRow < g.rows && !rowTaken(firstRow))
        ++firstRow;
    // No row holds a wall cell, or the grid has no rows. Stopping here also protects the next
    // loop, which has no bound of its own and ends only because firstRow is known to hold a wall
    // cell.
    if (firstRow == g.rows)
        modTerrain::Fail(kGeneralFailure, source,
                         "The outer wall polygons of the layer " + layerName +
                             " hold the centre of no cell of the grid.");
    while (!rowTaken(lastRow))
        --lastRow;
    // Between them each row is searched from its two ends only, up to the columns found so far,
    // so that a wall around most of the grid costs little more than its edges.
    std::int64_t firstCol = g.cols, lastCol = -1;
    // The row firstRow holds a wall cell, so both columns are set after the first pass. If that
    // pass finds firstCol = 4, later rows are searched from the left in columns 0 to 3 only, since
    // a cell further right could not move the edge.
    for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        for (std::int64_t c = 0; c < firstCol; ++c)
            if (taken(r, c)) {
                firstCol = c;
                break;
            }
        for (std::int64_t c = g.cols - 1; c > lastCol; --c)
            if (taken(r, c)) {
                lastCol = c;
                break;
            }
    }
    // Rows count downwards, so the lower edge comes from lastRow and the upper one from firstRow.
    // The + 1 turns the index of the last cell into that of its far edge: a wall in columns 4 to 6
    // gives the edges 1 and 10, nine columns in all. A wall near the border gives indices below 0
    // or past the last column, so the extent may reach beyond the grid.
    return raster::Extent{g.EdgeX(firstCol - 3), g.EdgeY(lastRow + 1 + 3), g.EdgeX(lastCol + 1 + 3),
                          g.EdgeY(firstRow - 3)};
}

} // namespace

// Only the polylines of the stream layer are used. A platform::Error from the reconditioning is
// raised again under the general number with its own description; other exceptions, and those from
// marking the stream cells, pass through unchanged.
raster::AnyGrid Recondition(const raster::AnyGrid& dem, const std::string& demName,
                            const modTerrain::LayerFeatures& streams, const std::string& streamName,
                            const ReconditionNumbers& numbers, double cellWidth,
                            const analysis::AnalysisEnvironment& environment,
                            const std::string& source, analysis::ReconditionSteps* steps)
{
    // The buffer is counted in cells and turned into a distance that ends half a cell short: 5
    // cells of width 10 give 45, and 0 cells would give -5, which is raised to 0.
    analysis::ReconditionParameters parameters;
    parameters.smoothDrop = numbers.smoothDrop;
    parameters.sharpDrop = numbers.sharpDrop;
    // A buffer of no cells keeps the stream cells alone, not a buffer of minus half a cell that
    // would leave even them outside.
    parameters.bufferDistance = std::max(numbers.bufferCells * cellWidth - cellWidth / 2, 0.0);
    const auto cells = analysis::CellsNearFeatures(streams.polylines, {}, 0, environment);
    try {
        return analysis::Recondition(analysis::GridRef(dem, demName),
                                     analysis::GridRef(cells, streamName), parameters, environment,
                                     steps);
    } catch (const platform::Error& e) {
        modTerrain::Fail(kGeneralFailure, source, e.Description());
    }
}

void ShowReconditionSteps(const modTerrain::DebugGrids& debug,
                          const platform::host::Application& app,
                          const analysis::ReconditionSteps& steps, const raster::AnyGrid& agree,
                          const analysis::AnalysisEnvironment& environment)
{
    const auto show = [&](const raster::AnyGrid& grid, const char* name) {
        modTerrain::ShowIntermediateGrid(debug, app, grid, environment, "agrstep", name);
    };
    show(steps.smooth, "Smooth");
    show(steps.vectorDistance, "VectEucDist");
    show(steps.vectorAllocation, "VectEucAlloc");
    show(steps.bufferElevation, "BuffElv");
    show(steps.bufferDistance, "BuffEucDist");
    show(steps.bufferAllocation, "BuffEucAlloc");
    show(steps.smoothModified, "SmoothMod");
    show(steps.smoothDem, "SmoothDEM");
    show(steps.sharpDem, "SharpDEM");
    show(agree, "Agree");
}

// The amount to add to a grid so that its smallest cell ends up at 10 or more, or nothing when no
// cell is negative. A minimum of -3.2 is floored to -4, less 10 is -14, so the raise is 14 and the
// lowest cell comes to 10.8.
std::optional<double> NegativeRaise(const raster::AnyGrid& grid)
{
    const double smallest = modTerrain::RangeOfCells(grid).minimum;
    // Written as a negation so that a minimum that is not a number also gives no raise.
    if (!(smallest < 0))
        return std::nullopt;
    return std::abs(std::floor(smallest) - 10);
}

// The grid is used up: dem is empty when this returns. The result carries its own environment
// because an outer wall changes the extent, so later steps on the walled grid need that one and
// not the environment passed in.
WalledDem BuildWalls(raster::AnyGrid&& dem, const std::string& demName, const WallInput& walls,
                     const analysis::AnalysisEnvironment& environment, const std::string& source)
{
    // Read before the grid is brought to the wall's extent, so that high cells which that step
    // cuts away still count towards the top.
    const double top = modTerrain::RangeOfCells(dem).maximum;
    // With an outer wall the output covers the wall's cells and three cells around them; the
    // grid is brought onto that lattice once, so that it is held only once.
    WalledDem result{raster::AnyGrid(), environment};
    // A reference into the result: the extent set below reaches the caller with it.
    auto& wallEnvironment = result.environment;
    std::optional<raster::Grid<std::uint8_t>> outerCells;
    if (walls.outer) {
        // Made on the caller's environment, since the widened extent can only be worked out from
        // these cells.
        outerCells = analysis::CellsInsidePolygons(walls.outer->polygons, environment);
        wallEnvironment.extent = WidenedWallExtent(*outerCells, walls.outerLayerName, source);
        if (!(wallEnvironment.Lattice() == raster::GeometryOf(dem)))
            dem = analysis::AlignToEnvironment(analysis::GridRef(dem), wallEnvironment);
    }
    // These come after the extent is settled, so that inner walls and breaches are laid on the
    // output's lattice.
    std::optional<raster::Grid<std::uint8_t>> innerCells, breachCells;
    if (walls.inner)
        innerCells = analysis::CellsNearFeatures(walls.inner->polylines, walls.inner->points,
                                                 walls.wallBuffer, wallEnvironment);
    if (walls.breach)
        breachCells = analysis::CellsNearFeatures(walls.breach->polylines, walls.breach->points,
                                                  walls.breachBuffer, wallEnvironment);
    // A kind of wall that has no layer leaves its member unset.
    analysis::WallCells cells;
    if (innerCells)
        cells.inner = analysis::GridRef(*innerCells);
    if (outerCells)
        cells.outer = analysis::GridRef(*outerCells);
    if (breachCells)
        cells.breach = analysis::GridRef(*breachCells);
    result.grid = analysis::BuildWalls(analysis::GridRef(dem, demName), cells, walls.height, top,
                                       wallEnvironment);
    // What the walls were built from goes before the result is written.
    dem = raster::AnyGrid();
    return result;
}

// Everything is filled first, then the cells inside the sink polygons are put back from the
// unfilled surface. That is why the surface must stay intact until the end.
raster::AnyGrid FillSinks(const raster::AnyGrid& surface, const std::string& surfaceName,
                          std::optional<double> zLimit, const modTerrain::LayerFeatures* sinks,
                          const analysis::AnalysisEnvironment& environment)
{
    const analysis::GridRef surfaceRef(surface, surfaceName);
    auto result = analysis::Fill(surfaceRef, zLimit);
    if (sinks) {
        // Object ids merely mark the cells; what counts below is whether a cell is null. Null
        // means outside every sink and takes the filled value, the others take the surface's own.
        const auto sinkCells = analysis::PolygonsToRaster(
            sinks->polygons, analysis::FeatureValue::ObjectId, environment);
        result = analysis::Con(analysis::IsNull(sinkCells, environment), result, surfaceRef,
                               environment);
    }
    return result;
}

// Without sinks the caller's grid is filled in place and handed back, so no second grid is held.
raster::AnyGrid FillSinks(raster::AnyGrid&& surface, const std::string& surfaceName,
                          std::optional<double> zLimit, const modTerrain::LayerFeatures* sinks,
                          const analysis::AnalysisEnvironment& environment)
{
    // The sinks keep the surface's own cells: the fill then needs a copy of its own.
    if (sinks)
        return FillSinks(std::as_const(surface), surfaceName, zLimit, sinks, environment);
    std::visit([&](auto& grid) { analysis::Fill(grid, zLimit); }, surface);
    // The parameter has a name, so before C++20 a plain return would copy the whole grid.
    return std::move(surface);
}

namespace
{

// Only the cells inside the outer wall keep their directions.
raster::AnyGrid WithinOuterWall(raster::AnyGrid directions,
                                const modTerrain::LayerFeatures* outerWall,
                                const analysis::AnalysisEnvironment& environment)
{
    // A null outerWall means no wall, and the directions go back as they came.
    if (outerWall) {
        const auto wallGrid = analysis::PolygonsToRaster(
            outerWall->polygons, analysis::FeatureValue::ObjectId, environment);
        // Where wallGrid is null it is also the value taken, which makes the cells outside the
        // wall NoData. Inside, the direction is taken, so no object id reaches the result.
        directions = analysis::Con(analysis::IsNull(wallGrid, environment), wallGrid, directions,
                                   environment);
    }
    return directions;
}

} // namespace

// Leaves the surface as it is, for callers that still need it; the overload below gives it up.
raster::AnyGrid FlowDirection(const raster::AnyGrid& surface,
                              const modTerrain::LayerFeatures* outerWall,
                              const analysis::AnalysisEnvironment& environment)
{
    return WithinOuterWall(analysis::FlowDirection(analysis::GridRef(surface)), outerWall,
                           environment);
}

// The surface is moved away, so the caller must not use it afterwards. The function readAgain is
// only handed on here, and must stay callable until this returns.
raster::AnyGrid FlowDirection(raster::AnyGrid&& surface,
                              const std::function<raster::AnyGrid()>& readAgain,
                              const modTerrain::LayerFeatures* outerWall,
                              const analysis::AnalysisEnvironment& environment)
{
    return WithinOuterWall(analysis::FlowDirectionSpending(std::move(surface), readAgain),
                           outerWall, environment);
}

raster::AnyGrid FlowAccumulation(const raster::Grid<std::uint8_t>& codes,
                                 const raster::AnyGrid* weights, const std::string& weightsName)
{
    // Stays empty when weights is null, and weightsName is then not used.
    std::optional<analysis::GridRef> weightRef;
    if (weights)
        weightRef = analysis::GridRef(*weights, weightsName);
    return modTerrain::IntegerWhenItFits(analysis::FlowAccumulation(codes, weightRef));
}

// A cell equal to the threshold counts as stream: with a threshold of 500, an accumulation of 499
// becomes NoData and 500 becomes 1.
raster::AnyGrid StreamDefinition(const raster::AnyGrid& accumulation, double threshold,
                                 const analysis::AnalysisEnvironment& environment)
{
    // Int(SetNull(threshold > accumulation, 1)) in one pass, without the grids between.
    return analysis::AtLeast(accumulation, threshold, 1, environment);
}

// The percentage is a whole figure, not a fraction: 1 with a largest accumulation of 250000 gives
// 2500. The result is not rounded, and a percentage above 100 lies above every positive
// accumulation, so that StreamDefinition would find no stream.
double PercentThreshold(const raster::AnyGrid& accumulation, double percent)
{
    return percent * modTerrain::MaximumOf(accumulation) / 100.0;
}

std::string ThresholdText(double threshold) { return platform::com::FormatDouble(threshold); }

// The streams and the codes must come from the same lattice, as the links are followed along the
// flow directions.
raster::Grid<std::int32_t> StreamSegmentation(const raster::AnyGrid& streams,
                                              const raster::Grid<std::uint8_t>& codes)
{
    return analysis::StreamLink(analysis::GridRef(streams, "StreamGrid"), codes);
}

// Each cell takes the number of the link it drains to, so catchments and links share their
// numbers. CatchmentPolygons later stores that value as GridID.
raster::Grid<std::int32_t> CatchmentGrid(const raster::Grid<std::uint8_t>& codes,
                                         const raster::AnyGrid& links)
{
    return analysis::Watershed(codes, analysis::GridRef(links, "LinkGrid"));
}

} // namespace tools::terrain::steps
