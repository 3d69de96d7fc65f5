// lfp_bench_data FOLDER [SIDE [THRESHOLD]]: the grids of the longest-flow-path and slope
// benchmark (bench/terrain/lfp_processes.sh), written into FOLDER as GeoTIFFs in UTM 13 N
// without a vertical unit: "RawDEM.tif", a fractal DEM of SIDE x SIDE cells of 10 m (default
// 4000, 16 M cells), and from it, filled, "FlowDirGrid.tif", "LinkGrid.tif" and
// "CatchmentGrid.tif", the streams starting at THRESHOLD cells of flow accumulation (default
// 1 % of the largest, as the stream dialog proposes). Prints the number of catchments.
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/Watershed.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/Dem.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

namespace analysis = platform::analysis;
namespace raster = platform::raster;

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: lfp_bench_data FOLDER [SIDE [THRESHOLD]]\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const std::int64_t side = argc > 2 ? std::stoll(argv[2]) : 4000;
        auto dem = platform::testkit::FractalDem(side, side, 42);
        auto geometry = dem.Geometry();
        geometry.originX = 500000.0;
        geometry.originY = 4000000.0;
        dem.SetGeometry(geometry);
        const std::string wkt = raster::SpatialReference::FromEpsg(32613).wkt;
        raster::RasterDataset::Create(folder / "RawDEM.tif", dem, wkt);

        const auto environment = analysis::AnalysisEnvironment::FromGrid(dem.Geometry(), wkt);
        analysis::Fill(dem);
        const auto directions = analysis::FlowDirection(dem);
        const auto accumulation = analysis::FlowAccumulation(directions);
        double threshold = argc > 3 ? std::stod(argv[3]) : 0;
        if (threshold <= 0) {
            double maximum = 0;
            std::visit(
                [&](const auto& g) {
                    for (std::int64_t i = 0; i < g.CellCount(); ++i)
                        if (!g.IsNoData(i))
                            maximum = std::max(maximum, double(g[i]));
                },
                accumulation);
            threshold = std::round(maximum * 0.01);
        }
        const auto below = analysis::GreaterThan(analysis::Constant(threshold, true, environment),
                                                 accumulation, environment);
        const auto streams = analysis::Int(analysis::SetNull(below, 1, environment), environment);
        const auto links = analysis::StreamLink(analysis::GridRef(streams), directions);
        const auto catchments = analysis::Watershed(directions, analysis::GridRef(links));
        raster::RasterDataset::Create(folder / "FlowDirGrid.tif", directions, wkt);
        raster::RasterDataset::Create(folder / "LinkGrid.tif", links, wkt);
        raster::RasterDataset::Create(folder / "CatchmentGrid.tif", catchments, wkt);
        std::set<std::int64_t> zones;
        for (std::int64_t i = 0; i < catchments.CellCount(); ++i)
            if (!catchments.IsNoData(i))
                zones.insert(catchments[i]);
        std::cout << zones.size() << " catchments at " << threshold << " cells\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lfp_bench_data: " << e.what() << "\n";
        return 1;
    }
}
