// Test support of the batch variants: the engine's test host with the layers of a small
// fractal DEM (streams, an outer wall breached by a line, an inner wall, two sink polygons),
// the grids and classes a chain writes, and the pieces of the logs the variants share.
#pragma once

#include "batch/engine/BatchTestFixture.h"
#include "platform/testkit/Dem.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace batch::variants::testing_support
{

inline constexpr const char* kThreshold = "12";
inline constexpr const char* kDone = "Batch Terrain Preprocessing completed successfully!";
inline const std::vector<std::string> kCatchmentGrids = {"FlowDirGrid", "FlowAccGrid", "StreamGrid",
                                                         "LinkGrid", "CatchmentGrid"};
inline const std::vector<std::string> kClasses = {"Catchment", "DrainageLine", "AdjointCatchment",
                                                  "DrainagePoint"};

class VariantTest : public engine::testing_support::BatchTest
{
  protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        AddChainLayers();
    }

    /// The dialog of the option answered: the layers chosen by position, the threshold in cells.
    void Answer(const std::string& form, const std::vector<std::string>& inputs)
    {
        auto& script = ui().WhenFormShows(form);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            script.Choose("cboInputs(" + std::to_string(i) + ")", inputs[i]);
        script.Select("optNumCells").Type("txtNumberofCells", kThreshold).Press("cmdOK");
    }

    /// A grid written where it lies (AddGrid would move it) into the input folder, on the map.
    void AddPlacedGrid(const std::string& name, const platform::raster::AnyGrid& grid)
    {
        namespace raster = platform::raster;
        const auto path = Folder() / "input" / (name + ".tif");
        raster::RasterDataset::Create(path, grid, raster::SpatialReference::FromEpsg(32613).wkt);
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, name,
            platform::host::DataSource{(Folder() / "input").string(), name, "GeoTIFF"}));
    }

    /// The log's blocks of the catchment processing with the outputs' default names and the
    /// numbers of the scripted dialog.
    static std::vector<std::string> LogCatchmentBlocks()
    {
        std::vector<std::string> lines;
        for (const auto& [label, name] : std::vector<std::pair<std::string, std::string>>{
                 {"Flow Direction GRID: ", "FlowDirGrid"},
                 {"Flow Accumulation GRID: ", "FlowAccGrid"}})
            lines.insert(lines.end(), {Rule(), label + name, ""});
        lines.insert(lines.end(), {Rule(), "STREAM DEFINITION", "Stream GRID: StreamGrid",
                                   "Stream Threshold (Percent): 1",
                                   std::string("Stream Threshold (Number of Cells): ") + kThreshold,
                                   "Percent: False", ""});
        for (const auto& [label, name] : std::vector<std::pair<std::string, std::string>>{
                 {"Link GRID: ", "LinkGrid"},
                 {"Catchment GRID: ", "CatchmentGrid"},
                 {"Catchment: ", "Catchment"},
                 {"Drainage Line: ", "DrainageLine"},
                 {"Adjoint Catchment: ", "AdjointCatchment"},
                 {"Drainage Point: ", "DrainagePoint"}})
            lines.insert(lines.end(), {Rule(), label + name, ""});
        lines.insert(lines.end(), {Rule(), "SHADED RELIEF", "Hill Shade: ShadedRelief",
                                   "Azimuth: 315", "Altitude: 45", Rule(), "End of File"});
        return lines;
    }

    /// Which cells of the grid hold data, row by row.
    static std::vector<bool> DataCells(const platform::raster::RasterDataset& dataset)
    {
        const auto cells = dataset.ReadAs<double>();
        std::vector<bool> data;
        for (std::int64_t r = 0; r < cells.Rows(); ++r)
            for (std::int64_t c = 0; c < cells.Cols(); ++c)
                data.push_back(!cells.IsNoData(r, c));
        return data;
    }

    /// Whether every cell off the grid's edge holds data.
    static bool DataOffTheEdge(const platform::raster::RasterDataset& dataset)
    {
        const auto cells = dataset.ReadAs<double>();
        for (std::int64_t r = 1; r + 1 < cells.Rows(); ++r)
            for (std::int64_t c = 1; c + 1 < cells.Cols(); ++c)
                if (cells.IsNoData(r, c))
                    return false;
        return true;
    }
};

} // namespace batch::variants::testing_support
