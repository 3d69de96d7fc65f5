/*
 * Runs the identifier, clean-up, copy and cursor procedures against a real GeoPackage that the
 * fixture builds anew for each test. The fixture supplies three catchments, the identifier seed
 * tables and a layer definition pointing at the class, and the tests read the results back through
 * the same workspace. Besides the written values they check what a procedure must leave behind on
 * success, failure and Esc: the manager switched on, the progress bar hidden, and the user's edit
 * session as it was. Expected error numbers are written out, so a changed constant shows up here.
 */
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/outside/UniqueIdMgr.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>

namespace tools::shell
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;

// The ring repeats its first point at the end, as a polygon ring has to be closed.
geo::Geometry Square(double x, double y, double side = 10.0)
{
    return geo::Geometry::MakePolygon(std::vector<geo::Path>{
        {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}}});
}

// A vertical line starting at y = 0, so its geometric length is exactly the length passed in.
geo::Geometry Line(double x, double length)
{
    return geo::Geometry::MakePolyline(std::vector<geo::Path>{{{x, 0}, {x, length}}});
}

// Catchments in a GeoPackage made by the test, with the identifier seed tables the manager's
// generator reads.
class IdentifierProcedures : public testing_support::QuellithHostTest
{
  protected:
    void SetUp() override
    {
        QuellithHostTest::SetUp();
        workspace = gdb::Workspace::Create((Folder() / "hydro.gpkg").string());
        sr = std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
        catchments = workspace->CreateFeatureClass(
            "Catchment",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make("GRIDCODE", gdb::FieldType::Integer)}));
        // The squares lie side by side at x = 0, 10 and 20 and carry the grid codes 100, 101 and
        // 102, in creation order.
        for (int i = 0; i < 3; ++i) {
            auto feature = catchments->CreateFeature();
            feature->SetShape(Square(10.0 * i, 0));
            feature->SetValue("GRIDCODE", Variant(std::int32_t{100 + i}));
            feature->Store();
        }
        std::string idTable = "NERINIDTABLE", keyTable = "LAYERKEYTABLE";
        // A fatal assertion: without the seed tables the identifier tests would fail for a reason
        // of their own.
        ASSERT_TRUE(framework::QvUtilsGen().CreateUniqueIdTables(
            workspace, idTable, keyTable, "LAYERKEY", "NERINID", "LAYERNAME"));
        definition.SetName("Catchment");
        definition.SetTagName("Catchment");
        // Gives TableOf something to find when a test calls a procedure without handing over a
        // table.
        definition.SetpTable(catchments);
    }

    // Returns one entry per row, Nulls included, so an index into the result is the position of
    // the row.
    std::vector<Variant> Column(gdb::Table& table, const std::string& field)
    {
        std::vector<Variant> values;
        auto cursor = table.Search();
        while (auto row = cursor->NextRow())
            values.push_back(row->Value(field));
        return values;
    }

    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<const geo::SpatialReference> sr;
    std::shared_ptr<gdb::FeatureClass> catchments;
    framework::QvLayer definition;
};

TEST_F(IdentifierProcedures, AssignWritesABlockOfIdentifiersAndTheGridValues)
{
    std::shared_ptr<gdb::Table> table = catchments;
    ASSERT_EQ(modQuellithFunctions::AssignNerinIDGridID(&app(), definition, table, "GRIDCODE"), 0);
    const auto ids = Column(*catchments, "NerinID");
    ASSERT_EQ(ids.size(), 3u);
    // Compares distances rather than fixed numbers, since the first identifier comes from the seed
    // tables. What matters is that the three belong to one unbroken block.
    EXPECT_EQ(ids[1].ToDouble(), ids[0].ToDouble() + 1);
    EXPECT_EQ(ids[2].ToDouble(), ids[0].ToDouble() + 2);
    const auto grids = Column(*catchments, "GridID");
    EXPECT_EQ(grids[0].ToLong(), 100);
    EXPECT_EQ(grids[2].ToLong(), 102);
    // These checks show that the guards were undone after a good run: the identifier manager, the
    // edit scope and the progress bar.
    EXPECT_FALSE(platform::outside::FindUniqueIdMgr(app())->Disabled());
    EXPECT_FALSE(workspace->IsBeingEdited());
    EXPECT_FALSE(app().GetStatusBar().Progressor().IsVisible());
    EXPECT_EQ(app().GetStatusBar().Progressor().Message(),
              "Assigning NerinID and GridID 3.. Hit Esc to Cancel");

    // A second run takes the next block.
    ASSERT_EQ(modQuellithFunctions::AssignNerinIDGridID(&app(), definition, table, ""), 0);
    // The first run used up ids[0] to ids[2], so the new block has to start right after ids[2].
    // The empty grid field also shows that identifiers can be written alone.
    EXPECT_EQ(Column(*catchments, "NerinID")[0].ToDouble(), ids[2].ToDouble() + 1);
}

TEST_F(IdentifierProcedures, AGeneratorThatReservesNothingWritesNothing)
{
    // Without its seed tables the generator cannot reserve a block, although the class itself is
    // in order.
    workspace->DeleteDataset("NERINIDTABLE");
    workspace->DeleteDataset("LAYERKEYTABLE");
    std::shared_ptr<gdb::Table> table = catchments;
    EXPECT_NE(modQuellithFunctions::AssignNerinIDGridID(&app(), definition, table, "GRIDCODE"), 0);
    // The missing field proves that the run stopped at the reservation, before
    // PopulateNerinIDGridID could create anything.
    EXPECT_LT(catchments->FindField("NerinID"), 0);
    EXPECT_FALSE(platform::outside::FindUniqueIdMgr(app())->Disabled());
    EXPECT_FALSE(workspace->IsBeingEdited());
}

TEST_F(IdentifierProcedures, EscapeLeavesNoIdentifierWritten)
{
    std::shared_ptr<gdb::Table> table = catchments;
    app().GetCancelTracker().ScheduleEscape(2);
    // The number comes from the cancel error raised in the row loop, passed through the
    // procedure's own catch block.
    EXPECT_EQ(modQuellithFunctions::AssignNerinIDGridID(&app(), definition, table, "GRIDCODE"),
              20000);
    // The field was created (not nullable, so holding its default), but no identifier stayed.
    for (const auto& value : Column(*catchments, "NerinID"))
        EXPECT_TRUE(value.IsNull() || value.ToDouble() == 0.0) << value.ToDouble();
    EXPECT_FALSE(platform::outside::FindUniqueIdMgr(app())->Disabled());
    EXPECT_FALSE(app().GetStatusBar().Progressor().IsVisible());
}

TEST_F(IdentifierProcedures, AFailureInsideTheUsersEditSessionKeepsTheSessionAndItsEdits)
{
    // With a session already open, the procedure must undo its own writes without ending the
    // session or dropping the user's new feature.
    workspace->StartEditing();
    auto mine = catchments->CreateFeature();
    mine->SetShape(Square(100, 100));
    mine->Store();
    // Three features now, but a block of two identifiers: the third write fails.
    std::int32_t count = 3;
    // No table is passed, so the procedure takes it from the definition. The first two rows get 7
    // and 8; at the third, lCount 2 equals the size of the block and the run fails.
    EXPECT_NE(
        modQuellithFunctions::PopulateNerinIDGridID(&app(), definition, "", {7.0, 8.0}, count), 0);
    ASSERT_TRUE(workspace->IsBeingEdited());
    workspace->StopEditing(true);
    // Three catchments from the set-up plus the user's own: the failed run did not take the latter
    // with it.
    EXPECT_EQ(catchments->RowCount(), 4);
    // The field was created (not nullable, so holding its default), but no identifier stayed.
    for (const auto& value : Column(*catchments, "NerinID"))
        EXPECT_TRUE(value.IsNull() || value.ToDouble() == 0.0) << value.ToDouble();

    // Inside the user's session a good run adds one operation and leaves the session open.
    workspace->StartEditing();
    count = 4;
    EXPECT_EQ(
        modQuellithFunctions::PopulateNerinIDGridID(&app(), definition, "", {1, 2, 3, 4}, count),
        0);
    EXPECT_TRUE(workspace->IsBeingEdited());
    EXPECT_EQ(workspace->OperationNames(), std::vector<std::string>{"NerinIDGridID"});
    workspace->StopEditing(true);
    // The fourth row is the feature added in the first session, so it takes the last identifier of
    // the block.
    EXPECT_EQ(Column(*catchments, "NerinID")[3].ToDouble(), 4.0);
}

TEST_F(IdentifierProcedures, CleanUpKeepsTheFirstLongestLinePerGridValue)
{
    auto lines = workspace->CreateFeatureClass(
        "StreamLines",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, sr),
                     gdb::Field::Make("GRID_CODE", gdb::FieldType::Integer)}));
    struct Stretch {
        int gridCode;
        double length;
    };
    // The stretches get the object ids 1 to 5 in this order. Both grid codes contain a tie in
    // length, which is the case the clean-up has to settle by order.
    for (const Stretch& stretch :
         {Stretch{1, 5}, Stretch{1, 9}, Stretch{2, 3}, Stretch{1, 9}, Stretch{2, 3}}) {
        auto feature = lines->CreateFeature();
        feature->SetShape(Line(stretch.length * 100 + stretch.gridCode, stretch.length));
        feature->SetValue("GRID_CODE", Variant(std::int32_t{stretch.gridCode}));
        feature->Store();
    }
    // A missing field is reported in a message box and by number, and the five lines stay.
    EXPECT_EQ(modQuellithFunctions::CleanUpStreamFeatures(&app(), *lines, "NOSUCHFIELD"), 20003);
    EXPECT_EQ(Messages(), std::vector<std::string>{"NOSUCHFIELD could not be found"});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Cleaning stream features");
    EXPECT_EQ(lines->RowCount(), 5);

    ASSERT_EQ(modQuellithFunctions::CleanUpStreamFeatures(&app(), *lines, "GRID_CODE"), 0);
    // For code 1 the lengths are 5, 9 and 9 at ids 1, 2 and 4, so 2 stays; for code 2 they are 3
    // and 3 at ids 3 and 5, so 3 stays. Deleted are 1, 4 and 5.
    EXPECT_EQ(lines->SelectOids(), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(IdentifierProcedures, CopyAppendsTheFeaturesWithTheirGridValue)
{
    auto points = workspace->CreateFeatureClass(
        "DrainagePoint",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geo::GeometryType::Point, false, false, sr)}));
    auto source = workspace->CreateFeatureClass(
        "TempPoints",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geo::GeometryType::Point, false, false, sr),
                     gdb::Field::Make("GRID_CODE", gdb::FieldType::Integer)}));
    for (int i = 0; i < 2; ++i) {
        auto feature = source->CreateFeature();
        feature->SetShape(geo::Geometry::MakePoint({1.0 * i, 2.0}));
        feature->SetValue("GRID_CODE", Variant(std::int32_t{7 + i}));
        feature->Store();
    }
    framework::QvLayer target;
    target.SetName("DrainagePoint");
    target.SetpTable(points);
    // The field check fails before the first insert, hence the target still has no rows.
    EXPECT_EQ(modQuellithFunctions::CopyFeaturesToEmptyFeatureClass(&app(), target, *source,
                                                                    "NOSUCHFIELD"),
              20002);
    EXPECT_EQ(points->RowCount(), 0);
    ASSERT_EQ(
        modQuellithFunctions::CopyFeaturesToEmptyFeatureClass(&app(), target, *source, "GRID_CODE"),
        0);
    const auto grids = Column(*points, "GridID");
    ASSERT_EQ(grids.size(), 2u);
    // The source codes are 7 and 8, so the second copied row must hold 8.
    EXPECT_EQ(grids[1].ToDouble(), 8.0);
    // The target class was made without a GridID field, so this one was created by the copy, as a
    // double even though the source field is an integer.
    EXPECT_EQ(points->GetFields()[points->FindField("GridID")].type, gdb::FieldType::Double);
}

TEST_F(IdentifierProcedures, SelectionOrAllCursor)
{
    platform::host::Layer layer(platform::host::LayerKind::Feature, "Catchment",
                                {workspace->PathName(), "Catchment", "GeoPackage"});
    std::unique_ptr<gdb::Cursor> cursor;
    std::int32_t count = -1;
    std::vector<std::int64_t> selection;
    // Without a selection all three rows are counted and the cursor can write.
    ASSERT_EQ(modQuellithFunctions::GetSelectionOrAllCursor(layer, cursor, count, selection), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cursor->GetKind(), gdb::Cursor::Kind::Update);
    EXPECT_TRUE(selection.empty());

    layer.SetSelection({3, 1});
    ASSERT_EQ(modQuellithFunctions::GetSelectionOrAllCursor(layer, cursor, count, selection), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cursor->GetKind(), gdb::Cursor::Kind::Search);
    // Sorted so that the comparison does not depend on the order in which the ids were selected.
    std::sort(selection.begin(), selection.end());
    EXPECT_EQ(selection, (std::vector<std::int64_t>{1, 3}));

    workspace->CreateFeatureClass(
        "Empty", gdb::Fields({gdb::Field::MakeOid(),
                              gdb::Field::MakeShape(geo::GeometryType::Point, false, false, sr)}));
    platform::host::Layer empty(platform::host::LayerKind::Feature, "Empty",
                                {workspace->PathName(), "Empty", "GeoPackage"});
    // An empty class is reported as a failure, not as a count of zero with success.
    EXPECT_EQ(modQuellithFunctions::GetSelectionOrAllCursor(empty, cursor, count, selection),
              20003);
    EXPECT_NE(modQuellithFunctions::OpenTableByName(*workspace, "NERINIDTABLE"), nullptr);
    EXPECT_EQ(modQuellithFunctions::OpenTableByName(*workspace, "NOSUCHTABLE"), nullptr);
}

} // namespace
} // namespace tools::shell
