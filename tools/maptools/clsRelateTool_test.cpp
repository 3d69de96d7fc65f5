// The related identifier tool and its Assign Attribute command through the host: the setup
// dialog answered as a user answers it, a left click on a watershed, a right click on a
// junction with the shortcut menu answered, and the stored values read back.
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "tools/maptools/MapToolsTestFixture.h"

#include <cmath>

namespace tools::maptools
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace host = platform::host;
using platform::com::Variant;

constexpr double kX = 500000, kY = 4000000;

class RelatedIdentifier : public testing_support::MapToolTest
{
  protected:
    void SetUp() override
    {
        MapToolTest::SetUp();
        workspace = gdb::Workspace::Create((Folder() / "relate.gpkg").string());
        const auto sr =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        const auto watersheds = workspace->CreateFeatureClass(
            "Watershed",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make("NerinID", gdb::FieldType::Integer),
                         gdb::Field::Make("JunctionID", gdb::FieldType::Integer)}));
        for (int k = 0; k < 2; ++k) {
            auto watershed = watersheds->CreateFeature();
            const double x = kX + 1000.0 * k;
            watershed->SetShape(geo::Geometry::MakePolygon(std::vector<geo::Path>{
                {{x, kY}, {x, kY + 800}, {x + 800, kY + 800}, {x + 800, kY}, {x, kY}}}));
            watershed->SetValue("NerinID", Variant(std::int32_t(100 + k)));
            watershed->Store();
        }
        // Junction k at x = 2000 + 200 k: identifiers 7, Null and 9, codes "17", "abc", "").
        const auto junctions = workspace->CreateFeatureClass(
            "NerinJunction",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Point, false, false, sr),
                         gdb::Field::Make("NerinID", gdb::FieldType::Integer),
                         gdb::Field::Make("Code", gdb::FieldType::String, 10)}));
        const std::vector<std::pair<std::optional<int>, const char*>> rows = {
            {7, "17"}, {std::nullopt, "abc"}, {9, "x"}};
        for (std::size_t k = 0; k < rows.size(); ++k) {
            auto junction = junctions->CreateFeature();
            junction->SetShape(geo::Geometry::MakePoint(Junction(int(k))));
            junction->SetValue("NerinID", rows[k].first ? Variant(std::int32_t(*rows[k].first))
                                                        : Variant::Null());
            junction->SetValue("Code", Variant(rows[k].second));
            junction->Store();
        }
        for (const char* name : {"NerinJunction", "Watershed"})
            app().Document()->FocusMap()->AddLayer(std::make_shared<host::Layer>(
                host::LayerKind::Feature, name,
                host::DataSource{workspace->PathName(), name, "GeoPackage"}));
        app().Document()->FocusMap()->SetExtent({kX - 500, kY - 1000, kX + 3500, kY + 1500});
    }
    static geo::Point Junction(int k) { return {kX + 2000 + 200.0 * k, kY + 400}; }
    static host::MapPoint At(const geo::Point& p) { return {p.x, p.y}; }
    static host::MapPoint InWatershed(int k) { return {kX + 1000.0 * k + 400, kY + 400}; }

    /// The JunctionID each watershed holds in the database (Null as -1).
    std::vector<int> Stored()
    {
        std::vector<int> values;
        for (const auto& row :
             Rows(*gdb::Workspace::Open(workspace->PathName())->OpenFeatureClass("Watershed"))) {
            const auto value = row->Value("JunctionID");
            values.push_back(value.IsNull() ? -1 : value.ToLong());
        }
        return values;
    }
    /// Picks the target by a left click and the source by a right click, choosing the menu's
    /// one entry.
    void Assign(int watershed, int junction)
    {
        Input().ClickAt(InWatershed(watershed));
        ui().AnswerPopupMenu("Assign Attribute");
        EXPECT_TRUE(Input().RightClickAt(At(Junction(junction))));
        EXPECT_EQ(ui().PendingAnswers(), 0u);
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const auto& box : ui().MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::shared_ptr<gdb::Workspace> workspace;
};

TEST_F(RelatedIdentifier, TheSourceValueGoesIntoTheTargetFieldSavedAtOnceOrInTheUsersSession)
{
    // The dialog proposes Watershed.JunctionID as the target and NerinJunction.NerinID as the
    // source: confirmed as it is.
    ui().WhenFormShows("frmRelateFeats").Press("cmdOK");
    ChooseTool("clsRelateTool");
    ASSERT_TRUE(app().CurrentTool());
    ui().ClearRecord();

    Assign(1, 0);
    EXPECT_EQ(MapLayer("Watershed")->Selection(), std::vector<std::int64_t>{2});
    EXPECT_EQ(Stored(), (std::vector<int>{-1, 7}));
    const auto editor = host::FindEditor(app());
    EXPECT_NE(editor->GetEditState(), host::EditState::Editing);
    // A Null identifier writes nothing; a right click on nothing offers no menu at all.
    Assign(0, 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"ID field in related feature has <Null> value"});
    EXPECT_TRUE(Input().RightClickAt({kX + 3000, kY - 500}));
    EXPECT_EQ(Stored(), (std::vector<int>{-1, 7}));

    // Inside the user's session the assignment is the undoable operation, saved with the
    // session; the shortcut menu stays one bar.
    editor->StartEditing(gdb::Workspace::Open(workspace->PathName()));
    Assign(0, 2);
    EXPECT_EQ(editor->GetEditState(), host::EditState::Editing);
    ASSERT_FALSE(editor->OperationNames().empty());
    EXPECT_EQ(editor->OperationNames().back(), "Assign Related Identifier");
    editor->StopEditing(true);
    EXPECT_EQ(Stored(), (std::vector<int>{9, 7}));
    std::size_t bars = 0;
    for (const auto& bar : app().CommandBars())
        bars += bar->Name() == "RelateTool";
    EXPECT_EQ(bars, 1u);

    // Esc empties the picks and the target's selection, and the tool steps down.
    Input().KeyUp(host::kKeyEscape);
    EXPECT_EQ(app().CurrentTool(), nullptr);
    EXPECT_TRUE(MapLayer("Watershed")->Selection().empty());
}

TEST_F(RelatedIdentifier, ATextSourceIsConvertedOrRefusedAndTheTypeWarningShowsAtSetup)
{
    ui().WhenFormShows("frmRelateFeats").Choose("cboFld2", "Code").Press("cmdOK");
    ChooseTool("clsRelateTool");
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "Warning: Code and JunctionID are of different field types.\r\n"
                           "Attempting to write values from Code to JunctionID may result in "
                           "loss of data precision or failure."});
    ui().ClearRecord();
    Assign(0, 0);
    EXPECT_EQ(Stored(), (std::vector<int>{17, -1}));
    Assign(1, 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "Could not assign value from Code to JunctionID\r\nCheck field types"});
    EXPECT_EQ(Stored(), (std::vector<int>{17, -1}));
    EXPECT_NE(host::FindEditor(app())->GetEditState(), host::EditState::Editing);
}

// Both clicks pick the feature under them, not the first the search finds within the
// tolerance: with 250 m, the first watershed lies 210 m from the click in the second, and the
// junction with no identifier 200 m from the one clicked.
TEST_F(RelatedIdentifier, TheClicksPickTheNearestFeatureWithinTheTolerance)
{
    ui().WhenFormShows("frmRelateFeats").Press("cmdOK");
    ChooseTool("clsRelateTool");
    ASSERT_TRUE(app().CurrentTool());
    const double perPixel = app().Document()->FocusMap()->Display().UnitsPerPixel();
    app().Document()->SetSearchTolerancePixels(int(std::ceil(250.0 / perPixel)));
    ASSERT_GT(app().Document()->SearchTolerance(), 210.0);
    ui().ClearRecord();
    Input().ClickAt({kX + 1010, kY + 400});
    EXPECT_EQ(MapLayer("Watershed")->Selection(), std::vector<std::int64_t>{2});
    ui().AnswerPopupMenu("Assign Attribute");
    EXPECT_TRUE(Input().RightClickAt(At(Junction(2))));
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Stored(), (std::vector<int>{-1, 9}));
}

} // namespace
} // namespace tools::maptools
