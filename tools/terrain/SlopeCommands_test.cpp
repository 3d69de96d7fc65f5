// Slope, Slope greater than 30 and its north-facing form through the host, on planes whose slope
// and aspect are known, against GDAL's own slope.
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GdalFile.h"
#include "platform/ui/MsgBox.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>

namespace tools::terrain
{
namespace
{

namespace raster = platform::raster;
using raster::AnyGrid;
using raster::Grid;

constexpr double kCellWidth = 30.0, kCellHeight = 20.0;

std::string WktOf(const std::string& text)
{
    return text.empty() ? std::string() : platform::geometry::SpatialReference::FromWkt(text).Wkt();
}

class SlopeCommands : public testing_support::TerrainCommandTest
{
  protected:
    /// A grid of 30 x 20 cells written with the coordinate system and band unit given and added
    /// to the focus map under its name.
    std::filesystem::path AddRaster(const std::string& name, AnyGrid grid, const std::string& wkt,
                                    const std::string& unit = {}, double originX = 3000000.0,
                                    double originY = 1200000.0, double cellWidth = kCellWidth,
                                    double cellHeight = kCellHeight)
    {
        std::visit(
            [&](auto& g) {
                auto geometry = g.Geometry();
                geometry.originX = originX;
                geometry.originY = originY;
                geometry.cellWidth = cellWidth;
                geometry.cellHeight = cellHeight;
                g.SetGeometry(geometry);
            },
            grid);
        const auto path = Folder() / "input" / (name + ".tif");
        raster::RasterDataset::Create(path, grid, wkt, unit);
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, name,
            platform::host::DataSource{(Folder() / "input").string(), name, "GeoTIFF"}));
        return path;
    }

    /// Back to an empty map and no outputs, for the next case of a table.
    void Forget(std::initializer_list<const char*> outputs)
    {
        for (const char* output : outputs)
            if (MapLayer(output))
                std::filesystem::remove(OutputGrid(output).Path());
        app().Document()->FocusMap()->ClearLayers();
        app().Document()->FocusMap()->SetSpatialReference("");
    }

    /// Slope, the question (when one is expected) answered Yes, ending with its success.
    void RunSlopeAnsweringYes(const std::optional<std::string>& question)
    {
        std::vector<std::string> expected{"Slope operation successfully completed!"};
        if (question) {
            ui().AnswerMessageBox(platform::ui::kYes, *question);
            expected.insert(expected.begin(), *question);
        }
        Run("clsSlope");
        ASSERT_EQ(Messages(), expected);
    }

    /// A plane rising by dx Z units a cell eastward and dy a cell northward, 7 x 6 cells.
    static Grid<float> Plane(double dx, double dy)
    {
        Grid<float> plane(7, 6, 0.0f, -9999.0f);
        for (std::int64_t r = 0; r < plane.Rows(); ++r)
            for (std::int64_t c = 0; c < plane.Cols(); ++c)
                plane(r, c) = float(500 + dx * double(c) - dy * double(r));
        return plane;
    }
};

constexpr const char* kNoZUnitQuestion =
    "Z-unit is not defined for input raster RawDEM.\r\nDo you want to proceed and use the "
    "linear unit as Z-unit \r\n(1 Z-unit = 1 linear unit)?";

TEST_F(SlopeCommands, TheZFactorIsTheLinearUnitsInAZUnitAndTheSlopeIsGdals)
{
    struct Case {
        const char* gridSystem; ///< "" for a grid without coordinate system
        const char* mapSystem;
        double zFactor;
        std::optional<std::string> question; ///< answered Yes
    };
    const std::string mapQuestion =
        "Z-unit is not defined for input raster RawDEM.\r\nDo you want to proceed and use the "
        "Z-unit conversion factor of the map instead \r\n(1 Z-unit = 0.304800609601219 linear "
        "unit(s))?";
    const Case cases[] = {
        {"EPSG:32613", "", 1.0, kNoZUnitQuestion},
        {"EPSG:32613+5703", "", 1.0, std::nullopt},
        {"EPSG:2232+6360", "", 1.0, std::nullopt},
        {"EPSG:2232+5703", "", 1.0 / 0.3048006096012192, std::nullopt},
        {"EPSG:32613+6360", "", 0.3048006096012192, std::nullopt},
        // The map's system counts only for a grid without one.
        {"EPSG:2232+5703", "EPSG:32613+6360", 1.0 / 0.3048006096012192, std::nullopt},
        {"", "EPSG:32613+6360", 0.3048006096012192, mapQuestion},
        {"", "EPSG:32613", 1.0, kNoZUnitQuestion},
    };
    const double dx = 3.0, dy = -1.5; // Z units per cell
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gridSystem << " in a map of " << c.mapSystem);
        const auto input = AddRaster("RawDEM", Plane(dx, dy), WktOf(c.gridSystem));
        app().Document()->FocusMap()->SetSpatialReference(WktOf(c.mapSystem));
        ASSERT_NO_FATAL_FAILURE(RunSlopeAnsweringYes(c.question));

        const auto output = OutputGrid("WshSlope");
        const auto written = platform::testkit::GdalFile::Read(output.Path());
        const auto source = platform::testkit::GdalFile::Read(input);
        EXPECT_EQ(written.unitType, "percent");
        EXPECT_EQ(written.geoTransform, source.geoTransform);
        // A grid without a system takes the map's, as the run's feature classes do.
        EXPECT_EQ(written.wkt, *c.gridSystem ? source.wkt : WktOf(c.mapSystem));
        const auto reference = platform::testkit::GdalSlopePercent(input, 1.0 / c.zFactor,
                                                                   Folder() / "gdal_slope.tif");
        const double plane = 100.0 * c.zFactor * std::hypot(dx / kCellWidth, dy / kCellHeight);
        for (int r = 1; r + 1 < written.rows; ++r)
            for (int col = 1; col + 1 < written.cols; ++col) {
                const std::size_t i = std::size_t(r * written.cols + col);
                EXPECT_NEAR(written.cells[i], reference.cells[i], 1e-4 * plane);
                EXPECT_NEAR(written.cells[i], plane, 1e-4 * plane);
            }
        Forget({"WshSlope"});
    }
}

TEST_F(SlopeCommands, NoToAZUnitQuestionEndsTheRunSilentlyAndWritesNothing)
{
    const std::string mapQuestion =
        "Z-unit is not defined for input raster RawDEM.\r\nDo you want to proceed and use the "
        "Z-unit conversion factor of the map instead \r\n(1 Z-unit = 3.28083333333333 linear "
        "unit(s))?";
    struct Case {
        const char* gridSystem;
        const char* mapSystem;
        std::string question;
    };
    const Case cases[] = {{"EPSG:32613", "", kNoZUnitQuestion},
                          {"", "EPSG:2232+5703", mapQuestion}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        AddRaster("RawDEM", Plane(1, 1), WktOf(c.gridSystem));
        app().Document()->FocusMap()->SetSpatialReference(WktOf(c.mapSystem));
        ui().AnswerMessageBox(platform::ui::kNo, c.question);
        Run("clsSlope");
        EXPECT_EQ(Messages(), std::vector<std::string>{c.question});
        EXPECT_FALSE(MapLayer("WshSlope"));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder()))
            EXPECT_NE(entry.path().stem(), "WshSlope") << entry.path();
        EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
        Forget({});
    }
}

// On a geographic grid the runs are the lengths of each row's cells on WGS 84, worked out here
// from the textbook radii of curvature: east, the parallel's arc N cos(lat) dlon; north, the
// meridian's arc M dlat.
TEST_F(SlopeCommands, AGeographicGridIsMeasuredOnItsEllipsoidRowByRow)
{
    struct Case {
        const char* gridSystem;
        double zFactor;                      ///< metres per Z unit
        std::optional<std::string> question; ///< answered Yes
    };
    // Its runs are in metres, not in its degrees: the heights without a unit are taken as metres.
    const std::string metresQuestion =
        "Z-unit is not defined for input raster RawDEM.\r\nDo you want to proceed and take the "
        "heights as metres \r\n(1 Z-unit = 1 metre)?";
    const Case cases[] = {{"EPSG:4326", 1.0, metresQuestion},
                          {"EPSG:4326+6360", 0.3048006096012192, std::nullopt}};
    constexpr double kDegree = std::numbers::pi / 180.0;
    constexpr double kA = 6378137.0, kF = 1.0 / 298.257223563, kE2 = kF * (2.0 - kF);
    const double north = 60.0, cell = 0.0005; // degrees
    const double dx = 3.0, dy = -1.5;         // Z units per cell
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gridSystem);
        const auto input =
            AddRaster("RawDEM", Plane(dx, dy), WktOf(c.gridSystem), {}, -105.0, north, cell, cell);
        ASSERT_NO_FATAL_FAILURE(RunSlopeAnsweringYes(c.question));

        const auto written = platform::testkit::GdalFile::Read(OutputGrid("WshSlope").Path());
        const auto source = platform::testkit::GdalFile::Read(input);
        EXPECT_EQ(written.geoTransform, source.geoTransform);
        EXPECT_EQ(written.wkt, source.wkt);
        for (int r = 1; r + 1 < written.rows; ++r) {
            const double latitude = (north - (r + 0.5) * cell) * kDegree;
            const double w = 1.0 - kE2 * std::sin(latitude) * std::sin(latitude);
            const double across = kA / std::sqrt(w) * std::cos(latitude) * cell * kDegree;
            const double along = kA * (1.0 - kE2) / (w * std::sqrt(w)) * cell * kDegree;
            const double plane = 100.0 * c.zFactor * std::hypot(dx / across, dy / along);
            for (int col = 1; col + 1 < written.cols; ++col)
                EXPECT_NEAR(written.cells[std::size_t(r * written.cols + col)], plane, 1e-5 * plane)
                    << r << "," << col;
        }
        Forget({"WshSlope"});
    }
}

TEST_F(SlopeCommands, GridsWithoutASystemToMeasureInAreRefused)
{
    struct Case {
        const char* gridSystem;
        const char* mapSystem;
    };
    // A grid without a system in a map without one has nothing to measure in; nor has it in a
    // geographic map, whose ellipsoid says nothing of the grid's cells.
    const Case cases[] = {{"", ""}, {"", "EPSG:4326"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gridSystem << " in a map of " << c.mapSystem);
        AddRaster("RawDEM", Plane(1, 1), WktOf(c.gridSystem));
        app().Document()->FocusMap()->SetSpatialReference(WktOf(c.mapSystem));
        Run("clsSlope");
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{"SlopeWk:20003:Please specify the spatial reference "
                                            "for the Map or Datasets and try again!",
                                            "Error occurred while computing Slope!"}));
        EXPECT_FALSE(MapLayer("WshSlope"));
        Forget({});
    }
}

TEST_F(SlopeCommands, SteepMeansAboveThirtyPercentStrictly)
{
    const float noData = -3.4e38f;
    AddRaster("WshSlope",
              Grid<float>::FromRows({{29.9999f, 30.0f, 30.0001f}, {45.0f, 0.0f, noData}}, noData),
              WktOf("EPSG:32613"), "percent");
    Run("clsSlopeGE30");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Slope greater than 30 operation successfully completed!"});
    const auto steep = OutputGrid("WshSlopeGE30").Read();
    const std::optional<double> expected[2][3] = {{0, 0, 1}, {1, 0, std::nullopt}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(platform::analysis::CellValue(steep, r, c), expected[r][c]) << r << "," << c;
}

TEST_F(SlopeCommands, ASlopeGridInDegreesIsRefused)
{
    AddRaster("WshSlope", Grid<float>(3, 2, 40.0f, -1.0f), WktOf("EPSG:32613"), "degree");
    Run("clsSlopeGE30");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "SlopeGE30Wk:20003:The slope grid WshSlope holds degrees (its unit is "
                  "\"degree\"); slopes greater than 30 are taken in percent rise.",
                  "Error occurred while computing Slope greater than 30!"}));
    EXPECT_FALSE(MapLayer("WshSlopeGE30"));
}

TEST_F(SlopeCommands, NorthFacingKeepsTheSteepValueOfWholeDegreesFrom300To60)
{
    constexpr std::uint8_t kNone = 255;
    struct Case {
        std::optional<double> facing; ///< degrees clockwise from north; nothing: flat
        std::uint8_t steep;           ///< the WshSlopeGE30 value, kNone for NoData
        std::optional<double> expected;
    };
    const Case cases[] = {
        {0.4, 1, 1},
        {45, 1, 1},
        {60.5, 1, 1},
        {60.9, 1, 1}, // whole degrees are taken by truncation
        {61.3, 1, 0},
        {180, 1, 0},
        {299.5, 1, 0},
        {299.9, 1, 0},
        {300.2, 1, 1},
        {359.5, 1, 1},
        {std::nullopt, 1, 0}, // flat: never north
        {45, 0, 0},
        {180, 0, 0},
        {45, kNone, std::nullopt}, // a steep value missing where it counts
        {180, kNone, 0},           // and where it does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.facing ? *c.facing : -1.0) << " steep " << int(c.steep));
        // Downhill towards the facing direction: the plane falls along (sin, cos) of it.
        double dx = 0, dy = 0;
        if (c.facing) {
            const double a = *c.facing * std::numbers::pi / 180.0;
            dx = -std::sin(a) * 10.0 * kCellWidth / 30.0;
            dy = -std::cos(a) * 10.0 * kCellHeight / 30.0;
        }
        const auto wkt = WktOf("EPSG:32613");
        AddRaster("RawDEM", Plane(dx, dy), wkt);
        Grid<std::uint8_t> steep(7, 6, 1, kNone);
        steep(2, 3) = c.steep;
        AddRaster("WshSlopeGE30", steep, wkt);
        Run("clsSlopeGE30N");
        ASSERT_EQ(Messages(),
                  std::vector<std::string>{
                      "Slope greater than 30 and facing North operation successfully completed!"});
        const auto facing = OutputGrid("WshSlopeGE30N").Read();
        EXPECT_EQ(platform::analysis::CellValue(facing, 2, 3), c.expected);
        Forget({"WshSlopeGE30N"});
    }
}

TEST_F(SlopeCommands, NoAspectGivesNoData)
{
    const auto wkt = WktOf("EPSG:32613");
    auto dem = Plane(0, 10);
    dem(2, 3) = -9999.0f;
    AddRaster("RawDEM", dem, wkt);
    AddRaster("WshSlopeGE30", Grid<std::uint8_t>(7, 6, 1, 255), wkt);
    Run("clsSlopeGE30N");
    ASSERT_EQ(Messages().size(), 1u);
    const auto facing = OutputGrid("WshSlopeGE30N").Read();
    EXPECT_EQ(platform::analysis::CellValue(facing, 2, 3), std::nullopt);
    // The plane rises northward: it faces south, 0 around the hole.
    EXPECT_EQ(platform::analysis::CellValue(facing, 2, 2), 0.0);
}

} // namespace
} // namespace tools::terrain
