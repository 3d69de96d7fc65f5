#include "morphology/MiscUtil.h"
#include "morphology/MorphologyTestFixture.h"
#include "morphology/clsDrainageArea.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/StoredDecimals.h"

#include <gtest/gtest.h>
#include <numbers>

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
        // As the fields keep them: elevations with 3 decimals, areas and volumes with 1.
        EXPECT_EQ(platform::testkit::StoredWithDecimals(rows[3].at("TopElev"), 30.9372, 3), "");
        EXPECT_EQ(platform::testkit::StoredWithDecimals(rows[3].at("CumArea"), 20 * height, 1), "");
        EXPECT_EQ(
            platform::testkit::StoredWithDecimals(rows[3].at("CumVolume"), 60.96 * height / 10, 1),
            "");
        EXPECT_EQ(platform::testkit::StoredWithDecimals(rows[4].at("TopElev"), 102 * 0.3048, 3),
                  "");
    }
}

} // namespace
} // namespace morphology

namespace morphology
{
namespace
{

class DrainageAreaRuns : public DrainageAreaCommand
{
  protected:
    void SetUp() override
    {
        DrainageAreaCommand::SetUp();
        Grid<float> dem(GridGeometry(500000, 4000004, 1, 8, 4), 0.0f, -9999.0f);
        for (std::int64_t i = 0; i < dem.CellCount(); ++i)
            dem[i] = float(100 + i % 8);
        AddDem("TerrainDEM", dem);
    }
};

// Exclusions: an area covered whole fails, one only touched is measured whole; an area off the
// grid fails; a second run on a selection replaces only the selected areas' rows.
TEST_F(DrainageAreaRuns, ExclusionsFailuresAndSelections)
{
    AddAreas({{Rectangle(500000, 4000000, 500004, 4000004), 1},
              {Rectangle(500004, 4000000, 500008, 4000004), 2},
              {Rectangle(600000, 4000000, 600004, 4000004), 3}});
    AddLayerOf("ExclusionArea", GeometryType::Polygon, {{"NerinID", FieldType::Integer}},
               {{Rectangle(500004, 3999999, 500009, 4000005), {{"NerinID", Variant(9)}}}});
    ui().WhenFormShows("frmElevAreaVol")
        .Choose("cboinputs(0)", "DrainageArea")
        .Choose("cboinputs(2)", "ExclusionArea")
        .Select("optSliceIncrement")
        .Type("txtSliceIncrement", "1")
        .Press("cmdOK");
    RunMorphology("clsDrainageArea");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Drainage Area Characterization successfully completed!\r\n1 "
                              "drainage area(s) successfully processed, 2 failed.\r\nThe "
                              "drainage area 2 lies within the exclusion areas only and has no "
                              "elevation range or slices.\r\nThe drainage area 3 lies on NoData "
                              "cells or off the DEM only and has no elevation range or slices."});
    const auto areas = ReadRows(WorkspaceOf("DrainageArea"), "DrainageArea");
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[0].at("IsDone"), 1);
    EXPECT_EQ(areas[0].at("MaxElev"), 103);
    EXPECT_EQ(areas[1].at("IsDone"), -1);
    EXPECT_FALSE(areas[1].count("MinElev"));
    EXPECT_EQ(areas[2].at("IsDone"), -1);
    const auto first = EavRows(1);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first.back().at("CumArea"), 12); // the cells at 100, 101 and 102, four rows
    EXPECT_TRUE(EavRows(2).empty());

    // Only area 2 selected, the exclusion left unset: its rows come, area 1 keeps its own.
    MapLayer("DrainageArea")->SetSelection({2});
    ui().WhenFormShows("frmElevAreaVol")
        .Choose("cboinputs(0)", "DrainageArea")
        .Choose("cboinputs(2)", "Null")
        .Select("optSliceCount")
        .Type("txtSliceCount", "2")
        .Press("cmdOK");
    RunMorphology("clsDrainageArea");
    EXPECT_EQ(Messages().back(), "Drainage Area Characterization successfully completed!\r\n1 "
                                 "drainage area(s) successfully processed, 0 failed.");
    EXPECT_EQ(EavRows(1).size(), 4u);
    EXPECT_EQ(EavRows(2).size(), 3u);
    EXPECT_EQ(MapLayer("DrainageArea")->Selection(), std::vector<std::int64_t>{2});
}

// A Null NerinID anywhere refuses the run; Esc before the second area keeps nothing of the
// first.
TEST_F(DrainageAreaRuns, RefusalsAndEscapeLeaveTheDataAsTheyWere)
{
    AddAreas({{Rectangle(500000, 4000000, 500004, 4000004), 1},
              {Rectangle(500004, 4000000, 500008, 4000004), std::nullopt}});
    MapLayer("DrainageArea")->SetSelection({1});
    RunWith("1");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{
                  "CalcElevationVolumeWk:20001:NerinID for drainage area feature OID 2 is null."});
    EXPECT_TRUE(EavRows(1).empty());

    SetValues(2, {{"NerinID", 2}});
    MapLayer("DrainageArea")->SetSelection({});
    app().GetCancelTracker().ScheduleEscape(2);
    ui().WhenFormShows("frmElevAreaVol").Press("cmdOK");
    RunMorphology("clsDrainageArea");
    EXPECT_NE(Messages().back().find(":Operation cancelled by the user!"), std::string::npos);
    EXPECT_TRUE(EavRows(1).empty());
    EXPECT_FALSE(ReadRows(WorkspaceOf("DrainageArea"), "DrainageArea")[0].count("IsDone"));
}

// Areas whose class has no NerinID: the processor's refusal ends the request as an error, the
// dialog closed, nothing written.
TEST_F(DrainageAreaRuns, ALayerTheFieldCheckRefusesEndsTheRunAsAnError)
{
    AddLayerOf("DrainageArea", GeometryType::Polygon, {{"Label", FieldType::Integer}},
               {{Rectangle(500000, 4000000, 500004, 4000004), {{"Label", Variant(1)}}}});
    RunWith("1");
    const std::string refusal = "Required/MustExist Field: NerinID is not found - DrainageArea.";
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              refusal, "GetQvLayersByCollection:20004:" + refusal +
                                           " Problem with input themes.  Operation cancelled!"}));
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_FALSE(MapLayer("DrainEAV"));
}

// The dialog's checks in order, each leaving the dialog open; a stale entry in the box of the
// option not chosen is kept as it was, not a reason to fail.
TEST_F(DrainageAreaRuns, TheDialogChecksItsOptionsBeforeWritingAny)
{
    AddAreas({{Rectangle(500000, 4000000, 500004, 4000004), 1}});
    auto& form = ui().WhenFormShows("frmElevAreaVol").Select("optSliceCount");
    const std::vector<std::pair<std::string, std::string>> counts = {
        {"x", "Slice count must be a number."},
        {"-3", "Slice count must be a positive number."},
        {"0.4", "Slice count must be a positive integer number."},
    };
    for (const auto& [text, message] : counts)
        form.Type("txtSliceCount", text).Press("cmdOK");
    form.Type("txtSliceCount", "2.5").Type("txtExtrusion", "").Press("cmdOK");
    form.Type("txtExtrusion", "-1").Press("cmdOK");
    form.Select("optSliceIncrement").Type("txtSliceIncrement", "0").Press("cmdOK");
    form.Type("txtSliceIncrement", "zero").Press("cmdOK");
    form.Select("optSliceCount").Type("txtExtrusion", "0").Press("cmdOK");
    RunMorphology("clsDrainageArea");
    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(
        std::vector<std::string>(shown.begin(), shown.begin() + 7),
        (std::vector<std::string>{
            "Slice count must be a number.", "Slice count must be a positive number.",
            "Slice count must be a positive integer number.", "Extrusion value must be a number.",
            "Extrusion value must be a positive number.",
            "Slice increment must be a positive number.", "Slice increment must be a number."}));
    // 2.5 slices are 2, the text as typed is stored; the stale increment stays unstored.
    EXPECT_EQ(EavRows(1).size(), 3u);
    EXPECT_EQ(Setting("DrainageAreaCharacterization", "SliceCount"), "2.5");
    EXPECT_EQ(Setting("DrainageAreaCharacterization", "SliceIncrement"), "1");
    EXPECT_EQ(Dralith9Context::Instance().settings.SliceCount, 2);
}

} // namespace
} // namespace morphology

namespace morphology
{
namespace
{

// The cone pit z = k r: on a TIN of rings of 360 nodes and on a grid of 1 m cells 1,000 across,
// the rows below the square's inscribed circle as A = pi (h/k)^2, V = pi h^3 / (3 k^2).
TEST_F(DrainageAreaCommand, ConePitOnATinAndOnAGrid)
{
    const double k = 0.5, cx = 500500, cy = 4000500;
    std::vector<platform::geometry::Point> nodes = {{cx, cy, 0}};
    for (int ring = 1; ring <= 100; ++ring)
        for (int a = 0; a < 360; ++a) {
            const double r = 5.0 * ring, t = a * std::numbers::pi / 180;
            nodes.push_back({cx + r * std::cos(t), cy + r * std::sin(t), k * r});
        }
    AddTin("TerrainTin",
           platform::tin::Tin::FromPoints(
               nodes, {}, platform::geometry::SpatialReference::FromEpsg(32613).Wkt()));
    Grid<float> dem(GridGeometry(500000, 4001000, 1, 1000, 1000), 0.0f, -9999.0f);
    for (std::int64_t r = 0; r < 1000; ++r)
        for (std::int64_t c = 0; c < 1000; ++c)
            dem(r, c) = float(k * std::hypot(dem.Geometry().CellCenterX(c) - cx,
                                             dem.Geometry().CellCenterY(r) - cy));
    AddDem("TerrainDEM", dem);
    AddAreas({{Rectangle(cx - 350, cy - 350, cx + 350, cy + 350), 8}});
    for (const bool tin : {true, false}) {
        SCOPED_TRACE(tin ? "TIN" : "grid");
        MiscUtil::WriteSetting("DataMgtMorphology", "IsTerrainTIN", tin ? "True" : "False");
        ui().WhenFormShows("frmElevAreaVol")
            .Choose("cboinputs(1)", tin ? "TerrainTin" : "TerrainDEM")
            .Select("optSliceCount")
            .Type("txtSliceCount", "5")
            .Press("cmdOK");
        RunMorphology("clsDrainageArea");
        const auto rows = EavRows(8);
        ASSERT_EQ(rows.size(), 6u);
        // The first row at the lowest point: no volume, all but no area.
        EXPECT_EQ(rows[0].at("CumVolume"), 0);
        EXPECT_LT(rows[0].at("CumArea"), 1);
        int compared = 0;
        for (const auto& row : rows) {
            const double h = row.at("TopElev");
            if (h <= 1 || h / k > 340)
                continue;
            ++compared;
            const double area = std::numbers::pi * (h / k) * (h / k);
            const double volume = std::numbers::pi * h * h * h / (3 * k * k);
            const double within = tin ? 1e-3 : 1e-2;
            EXPECT_NEAR(row.at("CumArea") / area, 1, within) << h;
            EXPECT_NEAR(row.at("CumVolume") / volume, 1, within) << h;
        }
        EXPECT_EQ(compared, 3);
    }
}

} // namespace
} // namespace morphology
