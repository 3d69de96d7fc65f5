#include "morphology/MorphologyTestFixture.h"
#include "morphology/clsDrainageArea.h"
#include "platform/raster/Grid.h"

#include <gtest/gtest.h>

namespace morphology
{
namespace
{

using platform::com::Variant;
using platform::geometry::Geometry;
using platform::geometry::GeometryType;
using platform::raster::Grid;
using platform::raster::GridGeometry;
using FieldType = platform::gdb::FieldType;

Geometry Rectangle(double x0, double y0, double x1, double y1)
{
    return Geometry::MakePolygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
}

struct Row {
    double bottom, top;
    bool operator==(const Row&) const = default;
};

class DrainageAreaCommand : public testing_support::MorphologyTest
{
  protected:
    /// Drainage areas with their NerinIDs (nothing: Null) as the layer "DrainageArea".
    void AddAreas(const std::vector<std::pair<Geometry, std::optional<int>>>& areas)
    {
        std::vector<FeatureRow> rows;
        for (const auto& [shape, id] : areas)
            rows.push_back(
                {shape, {{"NerinID", id ? Variant(std::int32_t(*id)) : Variant::Null()}}});
        AddLayerOf("DrainageArea", GeometryType::Polygon, {{"NerinID", FieldType::Integer}}, rows);
    }

    /// Runs the command, its dialog taking the options (by increment unless a count is given).
    void RunWith(const std::string& increment, const std::string& count = {},
                 const std::string& extrusion = "0")
    {
        ui().WhenFormShows("frmElevAreaVol")
            .Select(count.empty() ? "optSliceIncrement" : "optSliceCount")
            .Type(count.empty() ? "txtSliceIncrement" : "txtSliceCount",
                  count.empty() ? increment : count)
            .Type("txtExtrusion", extrusion)
            .Press("cmdOK");
        RunMorphology("clsDrainageArea");
        EXPECT_EQ(ui().PendingAnswers(), 0u);
    }

    std::vector<testing_support::StoredRow> EavRows(int featureId)
    {
        std::vector<testing_support::StoredRow> rows;
        for (const auto& row : ReadRows(WorkspaceOf("DrainEAV"), "DrainEAV", "OBJECTID"))
            if (row.at("FeatureID") == featureId)
                rows.push_back(row);
        return rows;
    }
};

// The plain measure of a plane over the cells of a grid inside a rectangle of whole cells.
std::pair<double, double> PlainPlane(const Grid<float>& dem, double h)
{
    double area = 0, volume = 0;
    const double cell = dem.Geometry().cellWidth * dem.Geometry().cellHeight;
    for (std::int64_t i = 0; i < dem.CellCount(); ++i)
        if (!dem.IsNoData(i) && dem[i] < h) {
            area += cell;
            volume += (h - dem[i]) * cell;
        }
    return {area, volume};
}

// The elevations 100 to 103.5 rise half a metre a column: the planes of the options as the
// slicing rules give them, each row measured as a plain loop over the cells measures it.
TEST_F(DrainageAreaCommand, PlanesOfEveryOptionOnAGrid)
{
    Grid<float> dem(GridGeometry(500000, 4000004, 1, 8, 4), 0.0f, -9999.0f);
    for (std::int64_t r = 0; r < 4; ++r)
        for (std::int64_t c = 0; c < 8; ++c)
            dem(r, c) = float(100 + 0.5 * double(c));
    AddDem("TerrainDEM", dem);
    AddAreas({{Rectangle(500000, 4000000, 500008, 4000004), 17}});
    struct Case {
        std::string increment, count, extrusion;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"1", "", "0", {{100, 100}, {100, 101}, {101, 102}, {102, 103}, {103, 103.5}}},
        {"1",
         "",
         "2",
         {{100, 100}, {100, 101}, {101, 102}, {102, 103}, {103, 103.5}, {103.5, 105.5}}},
        {"2", "", "0", {{100, 100}, {100, 102}, {102, 103.5}}},
        {"",
         "7",
         "0",
         {{100, 100},
          {100, 100.5},
          {100.5, 101},
          {101, 101.5},
          {101.5, 102},
          {102, 102.5},
          {102.5, 103},
          {103, 103.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.increment + "/" + c.count + "/" + c.extrusion);
        RunWith(c.increment, c.count, c.extrusion);
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  "Drainage Area Characterization successfully completed!\r\n1 "
                                  "drainage area(s) successfully processed, 0 failed."});
        const auto rows = EavRows(17);
        std::vector<Row> planes;
        double lastArea = 0, lastVolume = 0;
        for (const auto& row : rows) {
            planes.push_back({row.at("BottomElev"), row.at("TopElev")});
            EXPECT_DOUBLE_EQ(row.at("SlcElev"), (row.at("BottomElev") + row.at("TopElev")) / 2);
            const auto [area, volume] = PlainPlane(dem, row.at("TopElev"));
            EXPECT_NEAR(row.at("CumArea"), area, 1e-9);
            EXPECT_NEAR(row.at("CumVolume"), volume, 1e-9);
            EXPECT_GE(row.at("CumArea"), lastArea);
            EXPECT_GE(row.at("CumVolume"), lastVolume);
            lastArea = row.at("CumArea");
            lastVolume = row.at("CumVolume");
        }
        EXPECT_EQ(planes, c.rows);
        const auto areas = ReadRows(WorkspaceOf("DrainageArea"), "DrainageArea");
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0].at("MinElev"), 100);
        EXPECT_EQ(areas[0].at("MaxElev"), 103.5);
        EXPECT_EQ(areas[0].at("IsDone"), 1);
    }
}

// Three cells at 100, 101 and 102 ft, four slices: the plane at 101.5 ft (30.9372 m) has the
// cells at 100 and 101 ft below it, A = 2 cells and V = (30.9372 - 30.6324) m x 2 cells, in
// square and in oblong cells.
TEST_F(DrainageAreaCommand, ElevationsInFeetAndCellsOfEveryShape)
{
    for (const double height : {10.0, 20.0}) {
        SCOPED_TRACE(height);
        std::filesystem::remove_all(Folder() / "input");
        std::filesystem::create_directories(Folder() / "input");
        app().Document()->FocusMap()->ClearLayers();
        Grid<float> dem(GridGeometry(500000, 4000000 + height, 10, height, 3, 1), 0.0f, -9999.0f);
        dem[0] = 100;
        dem[1] = 101;
        dem[2] = 102;
        AddDem("TerrainDEM", dem, "EPSG:32613+8228");
        AddAreas({{Rectangle(500000, 4000000, 500030, 4000000 + height), 5}});
        RunWith("", "4");
        const auto rows = EavRows(5);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_NEAR(rows[0].at("TopElev"), 30.48, 1e-9);
        EXPECT_NEAR(rows[3].at("TopElev"), 30.9372, 1e-9);
        EXPECT_NEAR(rows[3].at("CumArea"), 20 * height, 1e-9);
        EXPECT_NEAR(rows[3].at("CumVolume"), 60.96 * height / 10, 1e-9);
        EXPECT_NEAR(rows[4].at("TopElev"), 102 * 0.3048, 1e-9);
    }
}

} // namespace
} // namespace morphology
