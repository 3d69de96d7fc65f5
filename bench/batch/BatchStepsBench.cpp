// batch_steps_bench FOLDER [OPTION...]: the grid steps of each batch option as the single
// commands call them (the step functions of tools/terrain, which the batch chain calls too), the
// inputs in memory and each output written once as a GeoTIFF, on the data that dem_prep_bench
// wrote into FOLDER (dem.tif, walls.gpkg, streams.gpkg). OPTION is 1 (Agree + Wall + Fill),
// 2 (Wall + Fill), 3 (Catchment Processing Only, on the flows of a fill of the DEM), 4 (Agree +
// Fill) or 5 (Fill); all by default. The numbers are the batch dialogs' defaults: a stream buffer
// of 5 cells, drops of 10, walls 10000 high without buffers, Fill All, a threshold of 1 percent of
// the largest accumulation, the light from 315 degrees at 45. Prints the best of three runs of
// each step and their sum per option; the vector steps (catchment polygons, drainage lines,
// adjoint catchments, drainage points) write through the host and are timed by
// batch_processes.sh as the single commands' processes.
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Surface.h"
#include "platform/host/Layer.h"
#include "platform/raster/RasterDataset.h"
#include "tools/terrain/TerrainSteps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
namespace analysis = platform::analysis;
namespace raster = platform::raster;
namespace steps = tools::terrain::steps;
namespace modTerrain = tools::terrain::modTerrain;
using Clock = std::chrono::steady_clock;

struct Inputs {
    fs::path folder;
    raster::RasterDataset dataset;
    raster::AnyGrid dem;
    std::string wkt;
    analysis::AnalysisEnvironment environment;
    modTerrain::LayerFeatures streams, outer, inner;
};

modTerrain::LayerFeatures Features(const fs::path& file, const std::string& name,
                                   const std::string& wkt, bool ringsAsLines)
{
    const platform::host::Layer layer(platform::host::LayerKind::Feature, name,
                                      platform::host::DataSource{file.string(), name, "GeoPackage"});
    return modTerrain::ReadLayerFeatures(layer, wkt, ringsAsLines, "batch_steps_bench");
}

// One option's chain of grid steps, each timed with the writing of its output.
class Chain
{
  public:
    Chain(const Inputs& inputs, fs::path out) : m_inputs(inputs), m_out(std::move(out))
    {
        fs::create_directories(m_out);
    }

    template <class Step> void Run(const std::string& name, Step&& step)
    {
        const auto start = Clock::now();
        const raster::AnyGrid grid = step();
        raster::RasterDataset::Create(m_out / (name + ".tif"), grid, m_inputs.wkt);
        times.emplace_back(name, std::chrono::duration<double>(Clock::now() - start).count());
    }

    std::vector<std::pair<std::string, double>> times;

  private:
    const Inputs& m_inputs;
    fs::path m_out;
};

// The chain of an option; the grids hand on in memory as in the batch run.
std::vector<std::pair<std::string, double>> RunOption(int option, const Inputs& in,
                                                      const fs::path& out)
{
    Chain chain(in, out);
    raster::AnyGrid surface = in.dem;
    analysis::AnalysisEnvironment environment = in.environment;
    const bool walls = option == 1 || option == 2;
    const double cell = in.dataset.CellSizeX();
    std::optional<raster::Grid<std::uint8_t>> codes;
    raster::AnyGrid accumulation;
    if (option == 3) {
        // The flows of a fill of the DEM, made beforehand (not timed).
        const auto filled = steps::FillSinks(in.dem, "dem", std::nullopt, nullptr, environment);
        const auto directions = steps::FlowDirection(filled, nullptr, environment);
        codes = analysis::AsFlowDirection(analysis::GridRef(directions, "FlowDirGrid"));
        accumulation = steps::FlowAccumulation(*codes, nullptr, "");
    } else {
        if (option == 1 || option == 4)
            chain.Run("AgreeDEM", [&] {
                steps::ReconditionNumbers numbers{5, 10, 10};
                auto agree = steps::Recondition(in.dem, "dem", in.streams, "AgreeStream",
                                                numbers, cell, environment, "bench");
                if (const auto raise = steps::NegativeRaise(agree))
                    agree = analysis::Plus(agree, *raise, environment);
                if (in.dataset.IsInteger())
                    agree = analysis::Int(agree, environment);
                surface = agree;
                return agree;
            });
        if (walls)
            chain.Run("WalledDEM", [&] {
                steps::WallInput input;
                input.inner = &in.inner;
                input.outer = &in.outer;
                input.outerLayerName = "ExtWallPoly";
                input.height = 10000;
                auto walled =
                    steps::BuildWalls(raster::AnyGrid(surface), "dem", input, environment, "bench");
                environment = walled.environment;
                surface = std::move(walled.grid);
                return surface;
            });
        chain.Run("NerinDEM", [&] {
            surface = steps::FillSinks(surface, "dem", std::nullopt, nullptr, environment);
            return surface;
        });
        chain.Run("FlowDirGrid", [&] {
            auto directions = steps::FlowDirection(surface, walls ? &in.outer : nullptr, environment);
            codes = analysis::AsFlowDirection(analysis::GridRef(directions, "FlowDirGrid"));
            return directions;
        });
        chain.Run("FlowAccGrid", [&] {
            accumulation = steps::FlowAccumulation(*codes, nullptr, "");
            return accumulation;
        });
    }
    raster::AnyGrid streams, links;
    chain.Run("StreamGrid", [&] {
        streams = steps::StreamDefinition(
            accumulation, steps::PercentThreshold(accumulation, 1), environment);
        return streams;
    });
    chain.Run("LinkGrid", [&] {
        links = raster::AnyGrid(steps::StreamSegmentation(streams, *codes));
        return links;
    });
    chain.Run("CatchmentGrid",
              [&] { return raster::AnyGrid(steps::CatchmentGrid(*codes, links)); });
    chain.Run("ShadedRelief", [&] {
        raster::AnyGrid relief = analysis::Hillshade(analysis::GridRef(in.dem, "dem"), 315, 45,
                                                     1.0, environment);
        if (walls)
            relief = analysis::SetNull(analysis::IsNull(*codes, environment), relief, environment);
        return relief;
    });
    return chain.times;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc < 2) {
            std::fprintf(stderr, "usage: batch_steps_bench FOLDER [OPTION...]\n");
            return 2;
        }
        const fs::path folder = argv[1];
        std::vector<int> options;
        for (int i = 2; i < argc; ++i)
            options.push_back(std::stoi(argv[i]));
        if (options.empty())
            options = {1, 2, 3, 4, 5};
        Inputs in{folder, raster::RasterDataset::Open(folder / "dem.tif"), {}, {}, {}, {}, {}, {}};
        in.dem = in.dataset.Read();
        in.wkt = in.dataset.GetSpatialReference().wkt;
        in.environment = analysis::AnalysisEnvironment::FromGrid(in.dataset.Geometry(), in.wkt);
        in.streams = Features(folder / "streams.gpkg", "AgreeStream", in.wkt, false);
        in.outer = Features(folder / "walls.gpkg", "ExtWallPoly", in.wkt, false);
        in.inner = Features(folder / "walls.gpkg", "IntWallFeature", in.wkt, true);
        std::printf("grid steps in memory, each output written once, best of three:\n");
        for (const int option : options) {
            std::vector<std::pair<std::string, double>> best;
            for (int attempt = 0; attempt < 3; ++attempt) {
                const auto times = RunOption(option, in, folder / ("steps" + std::to_string(option)));
                if (best.empty())
                    best = times;
                for (std::size_t i = 0; i < times.size(); ++i)
                    best[i].second = std::min(best[i].second, times[i].second);
            }
            double sum = 0;
            for (const auto& [name, seconds] : best) {
                std::printf("option %d  %-16s %8.2f s\n", option, name.c_str(), seconds);
                sum += seconds;
            }
            std::printf("option %d  %-16s %8.2f s\n", option, "sum", sum);
            fs::remove_all(folder / ("steps" + std::to_string(option)));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "batch_steps_bench: %s\n", error.what());
        return 1;
    }
}
