// The regions of a watershed on literal region grids: the cells counted inside its polygon, the
// folding of small regions into the biggest and the undefined region.
#include "basin/params/ParamsTestData.h"
#include "basin/server/ServerState.h"
#include "basin/server/StoredWatershed.h"
#include "basin/server/WatershedRegions.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/GeoTiff.h"

#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

namespace gdb = platform::gdb;
using params::testing_support::CellFrame;

// One stretch of neighbouring cells with the same region value. The counts of a case have to add
// up to cols x 10, as the fill loop derives each cell's position from a running number: 98 + 1 + 1
// = 100 for 10 columns, 249 + 1 = 250 for 25.
struct Run {
    int count;
    std::int32_t region;
};

struct Case {
    std::string name;
    int cols;
    std::vector<Run> cells; ///< in row-major order over a grid of 10 rows
    // Compared as an ordered list, so a case fixes the order of the keys as well as the areas
    // under them.
    std::vector<std::pair<std::string, double>> areas;
    // The list leaves out the undefined region 363 even where its area is kept.
    std::string foldWarning, regionList;
    bool regionUndefined, wholeUndefined;
    std::vector<std::string> log;
};

// The thresholds are 0.5 % for a region and 5 % for the undefined one. In the first case region 13
// has 1 % and stays, while 363 with its 1 % goes to region 12: 980,000 + 10,000 = 990,000, with a
// warning. In the second case 363 has 1 of 250 cells, 0.4 %, and is folded without a warning.
TEST(WatershedRegions, CellsInThePolygonAndTheFoldingOfSmallRegions)
{
    const std::string fold = " percent of the selected watershed is partly in an area for which "
                             "flow equations were not defined. This area was added to the area "
                             "of the biggest region.";
    // Cells of 100 m: 10,000 square metres each.
    const std::vector<Case> cases = {
        {"two small regions of 1 %",
         10,
         {{98, 12}, {1, 13}, {1, 363}},
         // The biggest region, its area replaced, moves to the end.
         {{"13", 10000}, {"12", 990000}},
         "1" + fold,
         "13, 12",
         false,
         false,
         {}},
        {"the undefined region below the region threshold",
         25,
         {{249, 12}, {1, 363}},
         {{"12", 2500000}},
         "",
         "12",
         false,
         false,
         {}},
        {"the undefined region kept at 7 %",
         10,
         {{93, 12}, {7, 363}},
         {{"12", 930000}, {"363", 70000}},
         "",
         "12",
         true,
         false,
         {"one of the region is undefined"}},
        {"only the undefined region",
         10,
         {{100, 363}},
         {{"363", 1000000}},
         "",
         "",
         false,
         true,
         {"The watershed is located in an undefined LOWFLOWS region."}},
        {"two equal regions: the first is the biggest",
         10,
         {{50, 7}, {50, 12}},
         {{"7", 500000}, {"12", 500000}},
         "",
         "7, 12",
         false,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::testkit::TempFolder folder("regions");
        CellFrame frame("EPSG:32611", 100.0, c.cols, 10);
        platform::raster::Grid<std::int32_t> cells(frame.lattice, 0, -1);
        // Runs on from one stretch to the next, so a stretch may end in the middle of a row. With
        // 25 columns, cell 249 is row 9, column 24, the last one.
        std::int64_t at = 0;
        for (const auto& run : c.cells)
            for (int i = 0; i < run.count; ++i, ++at)
                cells(at / c.cols, at % c.cols) = run.region;
        const auto grid =
            platform::testkit::WriteGeoTiff(folder / "regions.tif", cells, frame.sr->Wkt());
        auto workspace = gdb::Workspace::Create((folder / "w.gpkg").string());
        auto watersheds = workspace->CreateFeatureClass(
            "W", params::testing_support::ClassFields(platform::geometry::GeometryType::Polygon,
                                                      frame.sr));
        StoredWatershed watershed;
        // The rectangle covers the whole lattice, so every cell is counted and the shares follow
        // directly from the counts of the case.
        watershed.local =
            params::testing_support::AddFeature(*watersheds, frame.Rectangle(0, 0, c.cols, 10));
        // Local and global are the same feature, so the expected areas come from the grid alone;
        // the table named in the call below is not created in this workspace.
        watershed.global = watershed.local;
        ServerState state;
        state.settings.regionThresholdPct = "0.5";
        state.settings.undefinedRegionThresholdPct = "5";
        // The blank in front is deliberate test input: the grid gives the key "363", and the cases
        // hold only if the two are matched in spite of it.
        state.settings.undefinedRegionId = " 363";
        ParamsRequest request;
        std::vector<std::string> log;
        request.log = [&](const std::string& line) { log.push_back(line); };

        FlowRegions regions;
        FindRegionAreas(state, watershed, grid, "HUCLowFlowRegions", "LOWFLOWS", regions, request);
        std::vector<std::pair<std::string, double>> areas;
        for (const auto& key : regions.areas->ReturnKeys())
            areas.emplace_back(key, regions.areas->GetValue(key).ToDouble());
        EXPECT_EQ(areas, c.areas);
        EXPECT_EQ(regions.foldWarning, c.foldWarning);
        EXPECT_EQ(regions.regionList, c.regionList);
        EXPECT_EQ(regions.regionUndefined, c.regionUndefined);
        EXPECT_EQ(regions.wholeUndefined, c.wholeUndefined);
        // The whole log is compared, so a case with an empty list also fails on an unexpected
        // line.
        EXPECT_EQ(log, c.log);
    }
}

TEST(WatershedRegions, APolygonSmallerThanACellLiesInTheRegionOfItsCentroid)
{
    platform::testkit::TempFolder folder("regions");
    CellFrame frame("EPSG:32611", 100.0, 4, 4);
    platform::raster::Grid<std::int32_t> cells(frame.lattice, 5, -1);
    // The one cell that differs from its surroundings: the answer 9 can only come from row 1,
    // column 2, and a lookup that swaps row and column would find 5.
    cells(1, 2) = 9;
    const auto grid =
        platform::testkit::WriteGeoTiff(folder / "regions.tif", cells, frame.sr->Wkt());
    auto workspace = gdb::Workspace::Create((folder / "w.gpkg").string());
    auto watersheds = workspace->CreateFeatureClass(
        "W",
        params::testing_support::ClassFields(platform::geometry::GeometryType::Polygon, frame.sr));
    // A sliver inside cell (1, 2) that holds no cell centre.
    const auto sliver =
        params::testing_support::AddFeature(*watersheds, frame.Rectangle(2.1, 1.1, 2.4, 1.3));
    framework::common::dCollection areas;
    // The cell area of 10,000 is passed although no cell is counted; the 600 expected below shows
    // that the polygon's own area is used instead.
    EXPECT_EQ(GetRegionAreasInPolygon(*sliver, grid, areas, 10000.0), 1);
    EXPECT_EQ(areas.ReturnKeys(), std::vector<std::string>{"9"});
    EXPECT_NEAR(areas.GetValue("9").ToDouble(), 30.0 * 20.0, 1e-6);
}

} // namespace
} // namespace basin::server
