#include "tools/watershed/modTQRS.h"

#include "platform/analysis/Conversion.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/FlowPath.h"
#include "platform/analysis/FocalStatistics.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/Surface.h"
#include "platform/analysis/Watershed.h"
#include "platform/analysis/Zonal.h"

#include <memory>

namespace tools::watershed::modTQRS
{

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;
using analysis::ZonalStatistic;

analysis::AnalysisEnvironment WithMask(const analysis::AnalysisEnvironment& environment,
                                       const raster::AnyGrid& mask)
{
    analysis::AnalysisEnvironment masked = environment;
    masked.mask = std::make_shared<const raster::AnyGrid>(mask);
    return masked;
}

bool HasData(const raster::AnyGrid& grid)
{
    return analysis::DataRange(analysis::GridRef(grid)).has_value();
}

// The centres of the cells that hold data.
std::vector<analysis::Vertex> CentresOf(const raster::AnyGrid& grid)
{
    std::vector<analysis::Vertex> centres;
    for (const auto& point : analysis::RasterToPoint(grid))
        centres.push_back({point.point.x, point.point.y});
    return centres;
}

} // namespace

StartCells FindStartCells(const CutGrids& cut, std::int32_t big, std::int32_t small,
                          const analysis::AnalysisEnvironment& environment)
{
    using namespace platform::analysis;
    StartCells result;
    const auto show = [&](const char* name, const raster::AnyGrid& grid) {
        result.shown.emplace_back(name, grid);
    };
    const AnalysisEnvironment inArea = WithMask(environment, cut.dem);
    const raster::Grid<std::uint8_t>& directions = cut.directions;

    // The stream links, and the rim: 0 on the cells whose 3 x 3 window reaches beyond the area.
    const raster::AnyGrid links = StreamLink(cut.streams, directions);
    show("StreamLink", links);
    const raster::AnyGrid maskGrid = Con(directions, 1, inArea);
    show("MaskGrid", maskGrid);
    const raster::AnyGrid variety = FocalStatistics(maskGrid, Neighbourhood::Rectangle(3, 3),
                                                    FocalStatistic::Variety, false, inArea);
    show("FocalVariety", variety);
    const raster::AnyGrid r = Con(IsNull(variety, inArea), 0, variety, inArea);
    const raster::AnyGrid rim = SetNull(EqualTo(r, 1, inArea), r, inArea);
    show("WatershedBoundary", rim);

    // The stream heads: the upstream-most cell of each link, when its accumulation is at most
    // twice the big threshold.
    const raster::AnyGrid linkMinimum =
        ZonalStatistics(links, cut.accumulation, ZonalStatistic::Minimum, true, inArea);
    const raster::AnyGrid inlets =
        SetNull(NotEqual(linkMinimum, cut.accumulation, inArea), cut.accumulation, inArea);
    const raster::AnyGrid heads =
        Con(LessThanEqual(inlets, 2.0 * double(big), inArea), links, inArea);
    show("BigStreamNodes", heads);

    if (!HasData(heads)) {
        // No stream head: the rim cells of greatest flow length.
        const raster::Grid<double> length = FlowLength(directions, FlowLengthDirection::Downstream);
        show("FlowLength", length);
        const raster::AnyGrid maximum =
            ZonalStatistics(rim, length, ZonalStatistic::Maximum, true, inArea);
        show("MaxFlowLength", maximum);
        result.cells = SetNull(NotEqual(length, maximum, inArea), maximum, inArea);
        return result;
    }
    result.fromStreamHeads = true;

    // The headwater basins, and each one's path from its farthest cell down to the outlet.
    const raster::AnyGrid basins = Watershed(directions, heads);
    show("BigWatersheds", basins);
    const raster::Grid<double> length = FlowLength(directions, FlowLengthDirection::Downstream);
    const raster::AnyGrid farthest =
        ZonalStatistics(basins, length, ZonalStatistic::Maximum, true, inArea);
    const raster::AnyGrid far = SetNull(NotEqual(length, farthest, inArea), farthest, inArea);
    const raster::AnyGrid paths = FlowPathCells(directions, CentresOf(far));
    show("First CostPaths", paths);

    // Along each path, the cells whose accumulation reaches the small threshold, labelled with
    // their headwater basin; the first of them closes the small headwater basin. The small
    // basins keep their basin's label: two nodes of equal accumulation would otherwise make one
    // zone of two basins.
    const raster::AnyGrid reached =
        Con(paths, GreaterThanEqual(cut.accumulation, double(small), inArea), inArea);
    const raster::AnyGrid smallStream =
        Con(SetNull(Not(reached, inArea), reached, inArea), basins, inArea);
    show("SmallStream", smallStream);
    const raster::AnyGrid streamMinimum =
        ZonalStatistics(smallStream, cut.accumulation, ZonalStatistic::Minimum, true, inArea);
    const raster::AnyGrid smallNodes =
        SetNull(NotEqual(streamMinimum, cut.accumulation, inArea), smallStream, inArea);
    show("SmallStream Nodes", smallNodes);
    const raster::AnyGrid smallBasins = Watershed(directions, smallNodes);
    show("SmallWatersheds", smallBasins);

    // The curvature weights inside the small basins.
    const AnalysisEnvironment inSmall = WithMask(environment, smallBasins);
    const raster::AnyGrid curvature = Curvature(cut.dem, 1.0, inSmall);
    show("Curvature", curvature);
    const raster::AnyGrid focalMean =
        FocalStatistics(curvature, Neighbourhood::Circle(2), FocalStatistic::Mean, true, inSmall);
    show("FocalMean", focalMean);
    double mean = 0, deviation = 0;
    const raster::AnyGrid oneZone = Con(Not(IsNull(focalMean, inSmall), inSmall), 1, inSmall);
    if (const auto rows = ZonalStatisticsAsTable(oneZone, focalMean, true, inSmall);
        !rows.empty()) {
        mean = rows.front().mean;
        deviation = rows.front().std;
    }
    const double low = mean - 2 * deviation, high = mean + 2 * deviation;
    const raster::AnyGrid stretch =
        Con(LessThanEqual(focalMean, low, inSmall), low,
            Con(GreaterThanEqual(focalMean, high, inSmall), high, focalMean, inSmall), inSmall);
    show("FocalMeanStretch", stretch);
    const raster::AnyGrid slices = Slice(stretch, 100, 1, inSmall);
    show("Slice", slices);
    // The flow length reads no mask: the directions are cut to the small basins, so that each
    // path ends at its small basin's outlet.
    const raster::Grid<std::uint8_t> smallDirections =
        AsFlowDirection(GridRef(ExtractByMask(directions, smallBasins, environment)));
    const raster::Grid<double> weighted =
        FlowLength(smallDirections, FlowLengthDirection::Downstream, GridRef(slices));
    show("WeightedFlowLength", weighted);

    // Per small basin, its rim cells of least weighted flow length.
    const AnalysisEnvironment onRim = WithMask(environment, rim);
    const raster::AnyGrid zones = Plus(rim, smallBasins, onRim);
    const raster::AnyGrid least =
        ZonalStatistics(zones, weighted, ZonalStatistic::Minimum, true, onRim);
    result.cells = SetNull(NotEqual(weighted, least, onRim), weighted, onRim);
    show("InletsMinimum", result.cells);
    return result;
}

} // namespace tools::watershed::modTQRS
