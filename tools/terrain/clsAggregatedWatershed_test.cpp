#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceSql.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/testkit/GeosValidity.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace tools::terrain
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;

// Hand-made networks: catchments are unit squares side by side along x (GridID g at x = g),
// and each line runs across its square from FROM_NODE to TO_NODE. With slanted tops, the
// catchments lie on no lattice of cells.
class AdjointCatchmentCommand : public testing_support::TerrainCommandTest
{
  protected:
    struct LineRow {
        std::int32_t gridId;
        std::optional<std::int32_t> fromNode, toNode;
    };

    void MakeNetwork(const std::vector<LineRow>& rows, bool slanted = false)
    {
        const auto reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        const std::string path = (Folder() / "network.gpkg").string();
        auto workspace = gdb::Workspace::Create(path);
        auto catchments = workspace->CreateFeatureClass(
            "Catchment",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, reference),
                         gdb::Field::Make("GridID", gdb::FieldType::Integer),
                         gdb::Field::Make("NerinID", gdb::FieldType::Integer)}));
        auto lines = workspace->CreateFeatureClass(
            "DrainageLine", gdb::Fields({gdb::Field::MakeOid(),
                                         gdb::Field::MakeShape(geo::GeometryType::Polyline, false,
                                                               false, reference),
                                         gdb::Field::Make("GridID", gdb::FieldType::Integer),
                                         gdb::Field::Make("NerinID", gdb::FieldType::Integer),
                                         gdb::Field::Make("NextDownID", gdb::FieldType::Integer),
                                         gdb::Field::Make("FROM_NODE", gdb::FieldType::Integer),
                                         gdb::Field::Make("TO_NODE", gdb::FieldType::Integer)}));
        for (const LineRow& row : rows) {
            const double x = 500000.0 + 100.0 * row.gridId;
            // Slanted, each square takes half of the 100 x 2 m rectangle above it.
            const double rise = slanted ? 2.0 : 0.0;
            auto polygon = catchments->CreateFeature();
            auto square = geo::Geometry::MakePolygon(
                {{{x, 0}, {x + 100, 0}, {x + 100, 100 + rise}, {x, 100}, {x, 0}}});
            square.SetSpatialReference(reference);
            polygon->SetShape(square);
            polygon->SetValue("GridID", platform::com::Variant(row.gridId));
            polygon->SetValue("NerinID", platform::com::Variant(1000 + row.gridId));
            polygon->Store();
            auto line = lines->CreateFeature();
            auto across = geo::Geometry::MakePolyline({{{x, 50}, {x + 100, 50}}});
            across.SetSpatialReference(reference);
            line->SetShape(across);
            line->SetValue("GridID", platform::com::Variant(row.gridId));
            line->SetValue("NerinID", platform::com::Variant(2000 + row.gridId));
            if (row.fromNode)
                line->SetValue("FROM_NODE", platform::com::Variant(*row.fromNode));
            if (row.toNode)
                line->SetValue("TO_NODE", platform::com::Variant(*row.toNode));
            line->Store();
        }
        for (const char* name : {"Catchment", "DrainageLine"})
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, name,
                platform::host::DataSource{path, name, "GeoPackage"}));
    }

    std::shared_ptr<gdb::FeatureClass> Class(const std::string& path, const std::string& name)
    {
        return gdb::Workspace::Open(path)->OpenFeatureClass(name);
    }

    /// Area of the adjoint catchment of each GridID (none without the class: a failed run
    /// leaves no class, nor a geodatabase it made).
    std::map<std::int32_t, double> Adjoints()
    {
        std::map<std::int32_t, double> areas;
        const auto store = Folder() / "terrain.gpkg";
        if (!std::filesystem::exists(store))
            return areas;
        const auto workspace = gdb::Workspace::Open(store.string());
        if (!workspace->Exists("AdjointCatchment"))
            return areas;
        auto cursor = workspace->OpenFeatureClass("AdjointCatchment")->Search();
        while (const auto row = cursor->NextRow())
            areas[row->Value("GridID").ToLong()] = row->Shape().Area();
        return areas;
    }
};

TEST_F(AdjointCatchmentCommand, ChainGivesEachLineTheCatchmentsAboveIt)
{
    // 1 drains into 2, 2 into 3; 4 is a network of its own.
    MakeNetwork({{1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 7, 8}});
    Run("clsAggregatedWatershed");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Computing Adjoint Catchment successfully completed!"});
    EXPECT_EQ(Adjoints(), (std::map<std::int32_t, double>{{2, 10000.0}, {3, 20000.0}}));

    const std::string network = (Folder() / "network.gpkg").string();
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> written; // drain, next down
    {
        auto lines = Class(network, "DrainageLine")->Search();
        while (const auto row = lines->NextRow())
            written[row->Value("GridID").ToLong()].first = row->Value("DRAINID").ToLong();
        auto catchments = Class(network, "Catchment")->Search();
        while (const auto row = catchments->NextRow())
            written[row->Value("GridID").ToLong()].second = row->Value("NEXTDOWNID").ToLong();
    }
    EXPECT_EQ(written,
              (std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>>{
                  {1, {1001, 1002}}, {2, {1002, 1003}}, {3, {1003, -1}}, {4, {1004, -1}}}));
    // The fields it makes are spelled as the tools that make the classes spell them.
    const auto spelling = [](const gdb::FeatureClass& featureClass, const char* name) {
        const int index = featureClass.FindField(name);
        return index < 0 ? std::string() : featureClass.GetFields()[index].name;
    };
    EXPECT_EQ(spelling(*Class(network, "DrainageLine"), "DrainID"), "DrainID");
    EXPECT_EQ(spelling(*Class(network, "Catchment"), "NextDownID"), "NextDownID");
    EXPECT_EQ(spelling(*gdb::Workspace::Open((Folder() / "terrain.gpkg").string())
                            ->OpenFeatureClass("AdjointCatchment"),
                       "NERINID"),
              "NERINID");
}

TEST_F(AdjointCatchmentCommand, BranchesJoinInTheLineBelowThemWrittenUpstreamFirst)
{
    // 5 drains into 3, 3 and 4 into 2, 2 into 1; 6 into 7 on a network of its own. The lines
    // that join are united apart and written as the walk from each line upstream first meets
    // them: 3, 2, 1, then 7. Catchments on a lattice are united from their cells, the others by
    // an overlay: the same adjoint catchments.
    for (const bool slanted : {false, true}) {
        SCOPED_TRACE(slanted ? "united by an overlay" : "united from the cells");
        app().Document()->FocusMap()->ClearLayers();
        std::filesystem::remove(Folder() / "network.gpkg");
        MakeNetwork({{1, 1, 99}, {2, 2, 1}, {3, 3, 2}, {4, 4, 2}, {5, 5, 3}, {7, 7, 10}, {6, 6, 7}},
                    slanted);
        Run("clsAggregatedWatershed");
        ASSERT_EQ(Messages(),
                  std::vector<std::string>{"Computing Adjoint Catchment successfully completed!"});
        const auto areas = Adjoints();
        ASSERT_EQ(areas.size(), 4u);
        const double square = slanted ? 10100.0 : 10000.0;
        for (const auto& [gridId, squares] :
             std::map<std::int32_t, double>{{1, 4}, {2, 3}, {3, 1}, {7, 1}})
            EXPECT_NEAR(areas.at(gridId), squares * square, 1e-6) << "line " << gridId;
        std::vector<std::int32_t> stored;
        auto cursor = gdb::Workspace::Open((Folder() / "terrain.gpkg").string())
                          ->OpenFeatureClass("AdjointCatchment")
                          ->Search();
        while (const auto row = cursor->NextRow()) {
            stored.push_back(row->Value("GridID").ToLong());
            EXPECT_EQ(platform::testkit::GeosValidity(row->Shape().ToWkt()), "Valid Geometry");
        }
        EXPECT_EQ(stored, (std::vector<std::int32_t>{3, 2, 1, 7}));
    }
}

TEST_F(AdjointCatchmentCommand, BrokenNetworksStopWithAMessageAndWriteNothing)
{
    struct Case {
        const char* name;
        std::vector<LineRow> lines;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"a cycle",
         {{1, 1, 2}, {2, 2, 1}},
         {"GetAggregation:20003:The drainage lines form a cycle through GridID 1.",
          "AdjointCatchmentWk:20003:Could not compute adjoint catchment!",
          "Error occurred while computing Adjoint Catchment!"}},
        {"a line without its downstream node",
         {{1, 1, 2}, {2, 2, std::nullopt}},
         {"PopulateNextDownIDDrainID:20003:The drainage line 2 has no FROM_NODE, TO_NODE or "
          "GridID.",
          "AdjointCatchmentWk:20003:Could not populate NextDownID!",
          "Error occurred while computing Adjoint Catchment!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().Document()->FocusMap()->ClearLayers();
        std::filesystem::remove(Folder() / "network.gpkg");
        MakeNetwork(c.lines);
        Run("clsAggregatedWatershed");
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_TRUE(Adjoints().empty());
    }
}

// A write the store refuses while the next downstream ids are written (a full disk; here a
// trigger of the user's that refuses every change of the lines in the store's own words) is
// told with the summary: the store's reason, then "Could not populate NextDownID!".
TEST_F(AdjointCatchmentCommand, AStoreThatRefusesTheNextDownIdsIsNamedWithTheSummary)
{
    MakeNetwork({{1, 1, 2}, {2, 2, 3}});
    const std::string network = (Folder() / "network.gpkg").string();
    gdb::WorkspaceSql(gdb::Workspace::Open(network))
        .Execute("CREATE TRIGGER full_disk BEFORE UPDATE ON DrainageLine BEGIN SELECT "
                 "RAISE(ABORT, 'database or disk is full'); END");
    Run("clsAggregatedWatershed");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u) << testing::PrintToString(messages);
    EXPECT_NE(messages[0].find("database or disk is full"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "AdjointCatchmentWk:20003:Could not populate NextDownID!");
    EXPECT_TRUE(Adjoints().empty());
    EXPECT_LT(Class(network, "DrainageLine")->FindField("DRAINID"), 0);
}

TEST_F(AdjointCatchmentCommand, EscWhileAggregatingLeavesTheNetworkAsItWas)
{
    MakeNetwork({{1, 1, 2}, {2, 2, 3}, {3, 3, 4}});
    // The first pass checks Esc once per line; the aggregation sees the key. The attributes of
    // the first pass go with the cancelled run: the fields it added are not there either.
    app().GetCancelTracker().ScheduleEscape(5);
    Run("clsAggregatedWatershed");
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Adjoints().empty());
    const std::string network = (Folder() / "network.gpkg").string();
    EXPECT_LT(Class(network, "DrainageLine")->FindField("DRAINID"), 0);
    EXPECT_LT(Class(network, "Catchment")->FindField("NEXTDOWNID"), 0);
    EXPECT_EQ(Class(network, "DrainageLine")->RowCount(), 3);
}

} // namespace
} // namespace tools::terrain
