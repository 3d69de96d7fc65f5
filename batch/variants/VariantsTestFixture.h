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
        using tools::terrain::testing_support::AtCell;
        namespace geo = platform::geometry;
        AddGrid("RawDEM", platform::testkit::FractalDem(40, 32, 11));
        AddFeatures("AgreeStream", geo::GeometryType::Polyline,
                    {Line({AtCell(16.2, 3.1), AtCell(15.7, 20.4), AtCell(10.3, 35.6)})});
        AddFeatures("OuterWall", geo::GeometryType::Polygon, {Box(2, 2, 29, 37)});
        AddFeatures("InnerWall", geo::GeometryType::Polyline,
                    {Line({AtCell(24.5, 8.2), AtCell(24.5, 30.6)})});
        // The breach line runs out of the outer wall.
        AddFeatures("Breach", geo::GeometryType::Polyline,
                    {Line({AtCell(16.2, 0.4), AtCell(16.2, 4.6)})});
        AddFeatures("Sinks", geo::GeometryType::Polygon, {Box(0, 0, 1, 1), Box(30, 38, 31, 39)});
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

    static std::string ReadText(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    /// The lines of a log's header and contact block as this test host writes them.
    std::vector<std::string> LogHead(const std::string& title)
    {
        auto& context = engine::Stagerun9Context::Instance();
        const std::string map = app().Document()->FocusMap()->Name();
        return {title,
                "",
                "Date: <clock>",
                "Time: <clock>",
                "Map Document: " + (Folder() / "terrain.qmd").string(),
                "Dataframe: " + map,
                "Vector Location: " + Manager()->GetVectorLocation(context.sConfigName, map),
                "Raster Location: " + Manager()->GetRasterLocation(context.sConfigName, map),
                "Processing Time: <clock>",
                "",
                Rule(),
                "Contact Information",
                "Name: ",
                "Organization: ",
                "Phone: ",
                "E-mail: ",
                ""};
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

    static std::string Rule() { return std::string(43, '-'); }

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

    static std::string Joined(const std::vector<std::vector<std::string>>& parts)
    {
        std::string text;
        for (const auto& part : parts)
            for (const auto& line : part)
                text += line + "\r\n";
        return text;
    }
};

} // namespace batch::variants::testing_support
