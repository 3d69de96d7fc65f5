/*
 * Runs the drainage point command on small grids whose results can be worked out by hand, and
 * reads the stored features, the map and the temporary folder afterwards. The catchment polygon
 * command runs first in every test, since its Catchment class supplies the NerinID that the points
 * carry as DrainID. One fixture covers a catchment in two pieces with a tied maximum, the other a
 * zone without accumulation and a missing polygon. Further tests cover the debug grids, reruns, a
 * missing field and a cancelled run.
 */
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/raster/Grid.h"
#include "platform/sys/SystemFolders.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

// Catchment 1 lies in two separate pieces and reaches its largest accumulation twice.
class CatchmentFeatures : public testing_support::TerrainCommandTest
{
  protected:
    void SetUp() override
    {
        TerrainCommandTest::SetUp();
        // Zone 1 holds the accumulations 5 and 3 in its upper piece and 5 and 4 in its lower one,
        // so its maximum 5 occurs twice and gives two points. Zone 2 holds 0, 0, 1, 2 and 9 and
        // gives one, at row 2, column 2.
        AddGrid("CatchmentGrid",
                Grid<std::int32_t>::FromRows({{1, 1, 2}, {2, 2, 2}, {1, 1, 2}}, -2147483648));
        AddGrid("FlowAccGrid",
                Grid<std::int32_t>::FromRows({{5, 3, 0}, {0, 1, 2}, {5, 4, 9}}, -2147483648));
    }

    std::shared_ptr<platform::gdb::FeatureClass> Output(const std::string& name)
    {
        return platform::gdb::Workspace::Open((Folder() / "terrain.gpkg").string())
            ->OpenFeatureClass(name);
    }
};

TEST_F(CatchmentFeatures, OneFeaturePerGridValueAndAPointOnEveryCellOfTheLargestAccumulation)
{
    Run("clsWatershedPolyPro");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Catchment polygon processing successfully completed!"});
    std::map<std::int32_t, std::int32_t> nerinIdOf;
    std::map<std::int32_t, double> areaOf;
    {
        auto cursor = Output("Catchment")->Search();
        while (const auto row = cursor->NextRow()) {
            const std::int32_t gridId = row->Value("GridID").ToLong();
            // emplace reports false for a GridID already present, so this fails if the two pieces
            // of catchment 1 were stored as two features.
            EXPECT_TRUE(nerinIdOf.emplace(gridId, row->Value("NerinID").ToLong()).second);
            areaOf[gridId] = row->Shape().Area();
        }
    }
    // A cell covers 900 square units: four cells make 3600 for catchment 1 and five make 4500 for
    // catchment 2.
    EXPECT_EQ(areaOf, (std::map<std::int32_t, double>{{1, 4 * 900.0}, {2, 5 * 900.0}}));

    Run("clsDrainagePoint");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Drainage Point processing successfully completed!"});
    // The multiset keeps duplicates, which shows the two points of catchment 1. The identifiers go
    // into a plain set instead, so a size of 3 proves that they all differ.
    std::multiset<std::int32_t> gridIds;
    std::set<std::int32_t> nerinIds;
    auto cursor = Output("DrainagePoint")->Search();
    while (const auto row = cursor->NextRow()) {
        const std::int32_t gridId = row->Value("GridID").ToLong();
        gridIds.insert(gridId);
        nerinIds.insert(row->Value("NerinID").ToLong());
        // DrainID has to be the NerinID of the catchment with the same GridID, and at() throws if
        // the point names a GridID that no polygon has.
        EXPECT_EQ(row->Value("DrainID").ToLong(), nerinIdOf.at(gridId));
    }
    EXPECT_EQ(gridIds, (std::multiset<std::int32_t>{1, 1, 2}));
    EXPECT_EQ(nerinIds.size(), 3u);
}

// What lies in the private temporary folder: its files, and the classes of the temporary
// geodatabase that the catchment polygons made (which stays, as it does for every run that
// needs it).
std::set<std::string> TemporaryFiles()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::sys::TempPath())) {
        const std::string name = entry.path().filename().string();
        names.insert(name);
        // Classes inside a geodatabase are listed as file name, slash, class name. A class left in
        // a geodatabase that was there before would not show up in a listing of files alone.
        if (entry.path().extension() == ".gpkg")
            for (const auto& dataset : platform::gdb::Workspace::Open(entry.path().string())
                                           ->Datasets(platform::gdb::DatasetType::Any, "*"))
                names.insert(name + "/" + dataset.name);
    }
    return names;
}

TEST_F(CatchmentFeatures, DebugShowsTheComparisonAndTheDrainagePointGridsBesideTheOutputs)
{
    Run("clsWatershedPolyPro");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Catchment polygon processing successfully completed!"});
    // Taken after the polygon run, so that the temporary geodatabase it leaves is not counted
    // against the drainage point run.
    const auto before = TemporaryFiles();
    // Set only now, so the polygon run above works without debug output and the two messages below
    // come from the drainage point run alone.
    Manager()->SetProgramParam(shell::Quellith9Context::Instance().sConfigName, "Debug", "1");
    Run("clsDrainagePoint");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the listing is left open.
    EXPECT_EQ(messages[0].rfind("Layer1=FlowAccGrid\r\n", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "Drainage Point processing successfully completed!");

    // Where a cell's accumulation is below its zone's maximum the comparison is true; the
    // drainage-point grid keeps the catchment value of the other cells only.
    // The comparison's layer shares its name with the drainage points' feature layer.
    std::shared_ptr<platform::host::Layer> comparisonLayer;
    for (const auto& layer : app().Document()->FocusMap()->AllLayers())
        if (layer->Name() == "DrainagePoint" && layer->Kind() == platform::host::LayerKind::Raster)
            comparisonLayer = layer;
    // Stops the test here if no raster layer matched, as the pointer is dereferenced next.
    ASSERT_TRUE(comparisonLayer);
    const auto comparison = platform::raster::RasterDataset::Open(
        std::filesystem::path(comparisonLayer->Source().workspace) /
        (comparisonLayer->Source().dataset + ".tif"));
    const auto points = OutputGrid("DrainagePointSetNull");
    // Beside the run's raster outputs, in the map's folder of the raster target location, not in
    // the run's private temporary folder that goes with the run.
    EXPECT_EQ(comparison.Path().parent_path(), Folder() / "Layers");
    EXPECT_EQ(points.Path().parent_path(), comparison.Path().parent_path());
    const auto below = comparison.ReadAs<std::int32_t>();
    const auto kept = points.ReadAs<std::int32_t>();
    // In zone 1, with maximum 5, the cells holding 3 and 4 are below it and give 1, the two cells
    // holding 5 give 0. In zone 2 only the cell holding 9 gives 0.
    const std::int32_t expectedBelow[3][3] = {{0, 1, 1}, {1, 1, 1}, {0, 1, 0}};
    // A 0 in this table stands for NoData, which works because no catchment has the value 0. The
    // other entries are the zone values at the three maxima.
    const std::int32_t expectedKept[3][3] = {{1, 0, 0}, {0, 0, 0}, {1, 0, 2}};
    for (std::int64_t row = 0; row < 3; ++row)
        for (std::int64_t col = 0; col < 3; ++col) {
            SCOPED_TRACE(testing::Message() << row << "," << col);
            EXPECT_EQ(below(row, col), expectedBelow[row][col]);
            if (expectedKept[row][col] == 0) {
                EXPECT_TRUE(kept.IsNoData(row, col));
            } else {
                EXPECT_EQ(kept(row, col), expectedKept[row][col]);
            }
        }
    // Nothing is left behind in the temporary folder.
    auto after = TemporaryFiles();
    // Removing the names known before leaves only what the run added.
    for (const auto& name : before)
        after.erase(name);
    EXPECT_EQ(after, std::set<std::string>{});
}

TEST_F(CatchmentFeatures, WithoutDebugNoIntermediateGridIsShownOrLeftBehind)
{
    Run("clsWatershedPolyPro");
    const auto before = TemporaryFiles();
    // Taken after the polygon run, so that only layers added by the drainage point run count as
    // new.
    const auto layersBefore = app().Document()->FocusMap()->AllLayers();
    Run("clsDrainagePoint");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Drainage Point processing successfully completed!"});
    // The drainage points themselves join the map, no grid does.
    std::vector<std::shared_ptr<platform::host::Layer>> added;
    // Layers are compared by pointer, not by name, so a new layer is found even if it shares its
    // name with an older one.
    for (const auto& layer : app().Document()->FocusMap()->AllLayers())
        if (std::find(layersBefore.begin(), layersBefore.end(), layer) == layersBefore.end())
            added.push_back(layer);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->Name(), "DrainagePoint");
    EXPECT_EQ(added[0]->Kind(), platform::host::LayerKind::Feature);
    EXPECT_EQ(TemporaryFiles(), before);
}

// Zone 3 has no accumulation at all; zone 2 loses its catchment polygon once the polygons are
// made, so its point lies outside every polygon.
class DrainagePointEdges : public testing_support::TerrainCommandTest
{
  protected:
    static constexpr std::int32_t kNoData = -2147483648;

    void SetUp() override
    {
        TerrainCommandTest::SetUp();
        // Zone 1 has the accumulations 0 and 1 and its point at row 0, column 1. Zone 2 has 3, 2,
        // 4 and 5 and its point at row 2, column 1. Zone 3 has nothing but Nodata, hence two
        // points in all.
        AddGrid("CatchmentGrid",
                Grid<std::int32_t>::FromRows({{1, 1, 3}, {2, 2, 3}, {2, 2, 3}}, kNoData));
        AddGrid("FlowAccGrid", Grid<std::int32_t>::FromRows(
                                   {{0, 1, kNoData}, {3, 2, kNoData}, {4, 5, kNoData}}, kNoData));
        Run("clsWatershedPolyPro");
        ASSERT_EQ(Messages(),
                  std::vector<std::string>{"Catchment polygon processing successfully completed!"});
        auto cursor = Output("Catchment")->Search();
        while (const auto row = cursor->NextRow()) {
            const std::int32_t gridId = row->Value("GridID").ToLong();
            // Only the polygon goes; the cells of zone 2 stay in CatchmentGrid, so the zone still
            // yields a point. The map keeps the identifiers of zones 1 and 3.
            if (gridId == 2)
                row->Delete();
            else
                nerinIdOf[gridId] = row->Value("NerinID").ToLong();
        }
    }

    std::shared_ptr<platform::gdb::FeatureClass> Output(const std::string& name)
    {
        return platform::gdb::Workspace::Open((Folder() / "terrain.gpkg").string())
            ->OpenFeatureClass(name);
    }

    struct Point {
        std::int32_t gridId;
        std::int32_t nerinId;
        // Empty when the field is null, which is how a point outside every polygon is stored.
        std::optional<std::int32_t> drainId;
    };
    std::vector<Point> Points()
    {
        std::vector<Point> points;
        auto cursor = Output("DrainagePoint")->Search();
        while (const auto row = cursor->NextRow()) {
            const auto drainId = row->Value("DrainID");
            // A null NerinID becomes 0, a value the tests reject, so a point without an identifier
            // is noticed.
            points.push_back(
                {row->Value("GridID").ToLong(),
                 row->Value("NerinID").IsNull() ? 0 : row->Value("NerinID").ToLong(),
                 drainId.IsNull() ? std::nullopt : std::optional<std::int32_t>(drainId.ToLong())});
        }
        // Sorting frees the tests from the order of the cursor. Each zone has at most one point
        // here, so index 0 is zone 1 and index 1 is zone 2.
        std::sort(points.begin(), points.end(),
                  [](const Point& a, const Point& b) { return a.gridId < b.gridId; });
        return points;
    }

    std::map<std::int32_t, std::int32_t> nerinIdOf; ///< of the catchment polygons left
};

TEST_F(DrainagePointEdges, NoPointWithoutAccumulationNoDrainIdOutsideThePolygonsNewIdsOnRerun)
{
    std::set<std::int32_t> earlierIds;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Run("clsDrainagePoint");
        ASSERT_EQ(Messages(),
                  std::vector<std::string>{"Drainage Point processing successfully completed!"});
        const auto points = Points();
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].gridId, 1);
        // An empty optional never equals a number, so this fails for a missing DrainID as well as
        // for a wrong one.
        EXPECT_EQ(points[0].drainId, nerinIdOf.at(1));
        EXPECT_EQ(points[1].gridId, 2);
        EXPECT_EQ(points[1].drainId, std::nullopt);
        // The second run replaces the points, with identifiers of their own.
        for (const auto& point : points) {
            EXPECT_NE(point.nerinId, 0);
            EXPECT_FALSE(earlierIds.count(point.nerinId)) << point.nerinId;
        }
        // Added only after the checks above, otherwise each point would collide with its own
        // identifier.
        for (const auto& point : points)
            earlierIds.insert(point.nerinId);
    }
}

TEST_F(DrainagePointEdges, CatchmentsWithoutTheirNerinIdSayWhyAndKeepThePointsOfTheRunBefore)
{
    Run("clsDrainagePoint");
    const auto before = Points();
    ASSERT_EQ(before.size(), 2u);
    // Removed after a first successful run, so that there are earlier points whose survival can be
    // checked.
    Output("Catchment")->DeleteField("NerinID");
    Run("clsDrainagePoint");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"DrainagePointProcWk:20002:Problem with the field "
                                        "definition,Operation cancelled!",
                                        "Error occurred while Drainage Point processing!"}));
    const auto after = Points();
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // A completed rerun would have given new identifiers, so equal ones show that these are
        // still the points of the first run.
        EXPECT_EQ(after[i].nerinId, before[i].nerinId);
        EXPECT_EQ(after[i].drainId, before[i].drainId);
    }
}

TEST_F(DrainagePointEdges, EscInTheDrainIdPassLeavesThePointsOfTheRunBefore)
{
    Run("clsDrainagePoint");
    const auto before = Points();
    ASSERT_EQ(before.size(), 2u);
    // Two points, each stored with its identifiers in one pass that looks for Esc once per
    // point: Esc at the second. The points the cancelled run replaced stay as they were.
    app().GetCancelTracker().ScheduleEscape(2);
    Run("clsDrainagePoint");
    // A cancelled run reports neither success nor an error.
    EXPECT_TRUE(Messages().empty());
    const auto after = Points();
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].gridId, before[i].gridId);
        EXPECT_EQ(after[i].nerinId, before[i].nerinId);
        EXPECT_EQ(after[i].drainId, before[i].drainId);
    }
    // The temporary point class must be gone as well, even though the cancel came while points
    // were being stored.
    EXPECT_EQ(TemporaryFiles().count("QzTemp.gpkg/DrainagePnts"), 0u);
}

} // namespace
} // namespace tools::terrain
