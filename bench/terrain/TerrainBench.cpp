// terrain_bench [DEM.tif | SIDE]: times each step of the terrain chain's operators on an
// elevation grid: the GeoTIFF given, or a synthetic fractal DEM of SIDE x SIDE cells (default
// 2000). The stream threshold is 1 % of the largest accumulation, as the stream dialog proposes.
// Prints milliseconds and nanoseconds per cell for every step.
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/StreamToFeature.h"
#include "platform/analysis/Watershed.h"
#include "platform/analysis/Zonal.h"
#include "platform/raster/RasterDataset.h"
#include "platform/testkit/Dem.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;

template <class Step> auto Timed(const char* name, double cells, Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    auto result = step();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-24s %10.1f ms %8.1f ns/cell\n", name, seconds * 1e3, seconds * 1e9 / cells);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        raster::Grid<float> dem;
        const std::string argument = argc > 1 ? argv[1] : "2000";
        if (argument.find(".tif") != std::string::npos) {
            dem = raster::RasterDataset::Open(argument).ReadAs<float>();
        } else {
            const auto side = std::stoll(argument);
            dem = platform::testkit::FractalDem(side, side, 42);
        }
        const double cells = double(dem.CellCount());
        std::printf("%lld x %lld cells\n", static_cast<long long>(dem.Cols()),
                    static_cast<long long>(dem.Rows()));
        const auto environment = analysis::AnalysisEnvironment::FromGrid(dem.Geometry());
        Timed("fill", cells, [&] {
            analysis::Fill(dem);
            return 0;
        });
        const auto directions =
            Timed("flow direction", cells, [&] { return analysis::FlowDirection(dem); });
        const auto accumulation = Timed("flow accumulation", cells,
                                        [&] { return analysis::FlowAccumulation(directions); });
        const auto streams = Timed("stream definition", cells, [&] {
            double maximum = 0;
            std::visit(
                [&](const auto& g) {
                    for (std::int64_t i = 0; i < g.CellCount(); ++i)
                        if (!g.IsNoData(i))
                            maximum = std::max(maximum, double(g.Data()[i]));
                },
                accumulation);
            const double threshold = std::round(maximum * 0.01);
            const auto below = analysis::GreaterThan(threshold, accumulation, environment);
            return analysis::Int(analysis::SetNull(below, 1, environment), environment);
        });
        const auto links = Timed("stream segmentation", cells, [&] {
            return analysis::StreamLink(analysis::GridRef(streams), directions);
        });
        const auto catchments = Timed("catchment grid", cells, [&] {
            return analysis::Watershed(directions, analysis::GridRef(links));
        });
        Timed("catchment polygons", cells, [&] {
            return analysis::RasterToPolygon(analysis::GridRef(catchments), environment).size();
        });
        Timed("drainage lines", cells, [&] {
            return analysis::StreamToFeature(analysis::GridRef(links), directions).size();
        });
        Timed("drainage points", cells, [&] {
            const auto maximum = analysis::ZonalStatistics(
                catchments, accumulation, analysis::ZonalStatistic::Maximum, true, environment);
            const auto points = analysis::SetNull(
                analysis::NotEqual(maximum, accumulation, environment), catchments, environment);
            return analysis::RasterToPoint(analysis::GridRef(points), environment).size();
        });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terrain_bench: %s\n", e.what());
        return 1;
    }
}
