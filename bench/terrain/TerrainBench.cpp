// terrain_bench [DEM.tif | SIDE]: times each step of the terrain chain's operators on an
// elevation grid: the GeoTIFF given, or a synthetic fractal DEM of SIDE x SIDE cells (default
// 2000). The stream threshold is 1 % of the largest accumulation, as the stream dialog proposes.
// Prints milliseconds and nanoseconds per cell for every step.
#include "bench/terrain/ChainOperators.h"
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

// Times each operator once with a steady clock and passes its result on as the input of later
// steps, so every figure covers one operator on real predecessors' output. Timed returns what the
// step returned, which is why a step must yield a value, and it prints after stopping the clock.
// The time per cell divides by the cells of the whole DEM in every step: 1 s on 2000 x 2000 cells
// is 250 ns/cell, also for steps that make features.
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
        // An argument containing ".tif" anywhere is opened as a file; anything else must begin
        // with a number, or std::stoll throws and the program ends with status 1.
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
        // Fill works in place on dem and the steps below use the filled grid. The 0 is returned
        // only because Timed cannot store a void result.
        Timed("fill", cells, [&] {
            analysis::Fill(dem);
            return 0;
        });
        const auto directions =
            Timed("flow direction", cells, [&] { return analysis::FlowDirection(dem); });
        const auto accumulation = Timed("flow accumulation", cells,
                                        [&] { return analysis::FlowAccumulation(directions); });
        const auto streams = Timed("stream definition", cells, [&] {
            return bench::terrain::StreamDefinition(accumulation, environment);
        });
        const auto links = Timed("stream segmentation", cells, [&] {
            return analysis::StreamLink(analysis::GridRef(streams), directions);
        });
        const auto catchments = Timed("catchment grid", cells, [&] {
            return analysis::Watershed(directions, analysis::GridRef(links));
        });
        // Only the number of polygons leaves the lambda, since no later step needs the polygons
        // themselves.
        Timed("catchment polygons", cells, [&] {
            return analysis::RasterToPolygonPerValue(analysis::GridRef(catchments), environment)
                .size();
        });
        Timed("drainage lines", cells, [&] {
            return analysis::StreamToFeature(analysis::GridRef(links), directions).size();
        });
        // Uses the catchments and the accumulation from above, not the drainage lines, so it does
        // not depend on the step before it.
        Timed("drainage points", cells, [&] {
            return bench::terrain::DrainagePoints(catchments, accumulation, environment);
        });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terrain_bench: %s\n", e.what());
        return 1;
    }
}
