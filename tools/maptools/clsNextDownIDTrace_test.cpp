// Trace by identifiers through the host: rivers whose NextDownID names the NerinID of the next
// one down (a confluence, a loop, a duplicated identifier, Null values), basins related to them,
// canals with text identifiers holding apostrophes; the settings dialog answered as a user
// answers it, clicks on the map, the selections, the zoom and the log read back.
#include "platform/gdb/RelationshipClass.h"
#include "platform/host/Layer.h"
#include "tools/maptools/MapToolsTestFixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tools::maptools
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace host = platform::host;
using platform::com::Variant;

constexpr double kX = 500000, kY = 4000000;

class TraceByIdentifiers : public testing_support::MapToolTest
{
  protected:
    void SetUp() override
    {
        MapToolTest::SetUp();
        const auto workspace = gdb::Workspace::Create((Folder() / "network.gpkg").string());
        const auto sr =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        const auto lineClass = [&](const std::string& name, gdb::FieldType idType) {
            return workspace->CreateFeatureClass(
                name,
                gdb::Fields({gdb::Field::MakeOid(),
                             gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, sr),
                             gdb::Field::Make("NerinID", idType, 30),
                             gdb::Field::Make("NextDownID", idType, 30)}));
        };
        // River k lies at x = 1000 k: 1 -> 3 <- 2 and 6 (whose NerinID is Null), 3 -> 4 -> 5 -> 4
        // (a loop); 8 carries 3's NerinID as well and ends in a Null; 7 leads to no river.
        const auto rivers = lineClass("Rivers", gdb::FieldType::Integer);
        const std::vector<std::pair<std::optional<int>, std::optional<int>>> identifiers = {
            {1, 3}, {2, 3}, {3, 4}, {4, 5}, {5, 4}, {std::nullopt, 3}, {7, 99}, {3, std::nullopt}};
        for (std::size_t k = 0; k < identifiers.size(); ++k) {
            auto river = rivers->CreateFeature();
            river->SetShape(Line(double(k + 1)));
            const auto& [id, next] = identifiers[k];
            river->SetValue("NerinID", id ? Variant(std::int32_t(*id)) : Variant::Null());
            river->SetValue("NextDownID", next ? Variant(std::int32_t(*next)) : Variant::Null());
            river->Store();
        }
        const auto canals = lineClass("Canals", gdb::FieldType::String);
        for (const auto& [id, next, at] : std::vector<std::tuple<const char*, const char*, double>>{
                 {"O'Neil ditch", "King's cut", 1}, {"King's cut", "'", 2}, {"'", nullptr, 3}}) {
            auto canal = canals->CreateFeature();
            canal->SetShape(Line(at, 2000));
            canal->SetValue("NerinID", Variant(id));
            canal->SetValue("NextDownID", next ? Variant(next) : Variant::Null());
            canal->Store();
        }
        // Basin b drains into the river whose NerinID is its LineID: b = 1..5 for rivers 1..5.
        const auto basins = workspace->CreateFeatureClass(
            "Basins",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make("LineID", gdb::FieldType::Integer)}));
        for (int b = 1; b <= 5; ++b) {
            auto basin = basins->CreateFeature();
            const double x = kX + 1000.0 * b;
            basin->SetShape(geo::Geometry::MakePolygon(std::vector<geo::Path>{{{x, kY - 900},
                                                                               {x, kY - 100},
                                                                               {x + 500, kY - 100},
                                                                               {x + 500, kY - 900},
                                                                               {x, kY - 900}}}));
            basin->SetValue("LineID", Variant(std::int32_t(b)));
            basin->Store();
        }
        gdb::RelationshipClassDef def;
        def.name = "RiverBasins";
        def.originClassName = "Rivers";
        def.destinationClassName = "Basins";
        def.originPrimaryKey = "NerinID";
        def.originForeignKey = "LineID";
        workspace->CreateRelationshipClass(def);
        for (const char* name : {"Basins", "Canals", "Rivers"})
            app().Document()->FocusMap()->AddLayer(std::make_shared<host::Layer>(
                host::LayerKind::Feature, name,
                host::DataSource{workspace->PathName(), name, "GeoPackage"}));
        ShowAll();
    }

    static geo::Geometry Line(double k, double dy = 0)
    {
        return geo::Geometry::MakePolyline(
            {{{kX + 1000 * k, kY + dy}, {kX + 1000 * k + 500, kY + dy}}});
    }
    static host::MapPoint OnLine(double k, double dy = 0) { return {kX + 1000 * k + 250, kY + dy}; }
    void ShowAll()
    {
        app().Document()->FocusMap()->SetExtent({kX, kY - 3000, kX + 9000, kY + 3000});
    }
    std::vector<std::int64_t> Selected(const std::string& layer)
    {
        auto ids = MapLayer(layer)->Selection();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    /// Chooses the trace settings by a Shift+click (or, the first time, the toolbar).
    void Settings(const std::string& layer, const std::string& direction,
                  const std::vector<std::string>& related = {}, bool relatedOnly = false)
    {
        auto& script = ui().WhenFormShows("frmNextDownIDTrace").Choose("cboLayers", layer);
        script.Select(direction);
        for (const auto& entry : related)
            script.CheckEntry("lboRelLayer", entry);
        if (relatedOnly)
            script.Select("optSelRel");
        script.Press("cmdOK");
        ShowAll();
        if (app().CurrentTool())
            Input().ClickAt(OnLine(0.5), host::kLeftButton, host::kShiftMask);
        else
            ChooseTool("clsNextDownIDTrace");
        ASSERT_EQ(ui().PendingAnswers(), 0u);
    }
    std::filesystem::path Log() const { return Folder() / "TraceByAttributes.log"; }
    std::string LogText() const
    {
        std::ifstream in(Log(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(TraceByIdentifiers, EachDirectionSelectsWhatTheIdentifiersReachAndReportsNullIds)
{
    const std::string nullText = "Some NerinID values were <Null>, preventing trace operation"
                                 "\r\n\r\nThe ObjectIDs of these features have been written to " +
                                 Log().string();
    struct Case {
        const char* direction;
        int clicked;
        std::vector<std::int64_t> selected;
        const char* log; // nothing: no log written
    };
    const std::vector<Case> cases = {
        {"optUpstream", 3, {1, 2, 3, 6}, "6 "},
        // Both rivers that carry NerinID 3 are followed; the Null below 8 is not reported.
        {"optDownstream", 1, {1, 3, 4, 5, 8}, nullptr},
        // Round the loop the clicked river comes back into the result.
        {"optBoth", 4, {1, 2, 3, 4, 5, 6}, "6 "},
        {"optUpstream", 6, {6}, "6 "},
        {"optDownstream", 7, {7}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " from " + std::to_string(c.clicked));
        const std::string before = LogText();
        Settings("Rivers", c.direction);
        ui().ClearRecord();
        ShowAll();
        Input().ClickAt(OnLine(c.clicked));
        EXPECT_EQ(Selected("Rivers"), c.selected);
        if (c.log) {
            // Replaced at each report, never appended to.
            EXPECT_EQ(LogText(), std::string("The following ObjectIDs represent features whose "
                                             "NerinID values were <Null>\r\n") +
                                     c.log);
            ASSERT_EQ(ui().MessageBoxes().size(), 1u);
            EXPECT_EQ(ui().MessageBoxes()[0].text, nullText);
            EXPECT_EQ(ui().MessageBoxes()[0].title, "Trace By NextDownID");
        } else {
            EXPECT_EQ(LogText(), before);
            EXPECT_TRUE(ui().MessageBoxes().empty());
        }
        // One red line over the clicked river; the view shows the result, widened by 1.2.
        EXPECT_EQ(Graphics("TraceFeature"), 1u);
        geo::Envelope all = Line(double(c.selected.front())).GetEnvelope();
        for (const auto id : c.selected)
            all.Union(Line(double(id)).GetEnvelope());
        const auto extent = app().Document()->FocusMap()->GetExtent();
        EXPECT_NEAR(extent.xMax - extent.xMin, 1.2 * (all.xMax - all.xMin), 1e-6);
        EXPECT_NEAR((extent.xMax + extent.xMin) / 2, (all.xMax + all.xMin) / 2, 1e-6);
    }
}

// A click picks the river under it, not the first the search finds within the tolerance: with
// a tolerance reaching 600 m, a click on the start of river 2 has river 1's end 500 m away.
TEST_F(TraceByIdentifiers, AClickTracesTheNearestRiverWithinTheTolerance)
{
    ASSERT_NO_FATAL_FAILURE(Settings("Rivers", "optUpstream"));
    const double perPixel = app().Document()->FocusMap()->Display().UnitsPerPixel();
    app().Document()->SetSearchTolerancePixels(int(std::ceil(600.0 / perPixel)));
    ASSERT_GT(app().Document()->SearchTolerance(), 500.0);
    for (const auto& [at, river] : {std::pair{host::MapPoint{kX + 2000, kY}, 2},
                                    {host::MapPoint{kX + 1500, kY}, 1},
                                    {host::MapPoint{kX + 1760, kY + 30}, 2}}) {
        SCOPED_TRACE(testing::Message() << at.x - kX << ", " << at.y - kY);
        ShowAll();
        Input().ClickAt(at);
        EXPECT_EQ(Selected("Rivers"), std::vector<std::int64_t>{river});
    }
}

TEST_F(TraceByIdentifiers, RelatedFeaturesAndTextIdentifiersWithApostrophes)
{
    ASSERT_NO_FATAL_FAILURE(Settings("Rivers", "optUpstream"));
    // "Related only" without a related layer keeps the dialog open until one is chosen.
    ui().WhenFormShows("frmNextDownIDTrace")
        .Choose("cboLayers", "Rivers")
        .Select("optSelRel")
        .Press("cmdOK")
        .CheckEntry("lboRelLayer", "Basins")
        .Press("cmdOK");
    ui().ClearRecord();
    Input().ClickAt(OnLine(0.5), host::kLeftButton, host::kShiftMask);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "You must select a related layer!");
    ShowAll();
    Input().ClickAt(OnLine(3));
    // The traced rivers are not selected, the clicked one is; the basins of 3 and of the
    // rivers upstream of it are (river 6 has no identifier, so no basin).
    EXPECT_EQ(Selected("Rivers"), std::vector<std::int64_t>{3});
    EXPECT_EQ(Selected("Basins"), (std::vector<std::int64_t>{1, 2, 3}));

    ASSERT_NO_FATAL_FAILURE(Settings("Canals", "optDownstream"));
    ShowAll();
    ui().ClearRecord();
    Input().ClickAt(OnLine(1, 2000));
    EXPECT_EQ(Selected("Canals"), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(ui().MessageBoxes().empty());
    EXPECT_TRUE(Selected("Basins").empty());
}

TEST_F(TraceByIdentifiers, WithoutACandidateLayerOrOnCancelTheToolGivesWay)
{
    ui().WhenFormShows("frmNextDownIDTrace").Press("cmdCancel");
    ChooseTool("clsNextDownIDTrace");
    EXPECT_EQ(app().CurrentTool(), nullptr);
    EXPECT_EQ(ui().PendingAnswers(), 0u);

    for (const char* name : {"Rivers", "Canals"})
        app().Document()->FocusMap()->DeleteLayer(MapLayer(name));
    ui().ClearRecord();
    ChooseTool("clsNextDownIDTrace");
    EXPECT_EQ(app().CurrentTool(), nullptr);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text,
              "There are no layers with NextDownID and NerinID attributes in the map.");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Trace By NextDownID Attribute");
}

} // namespace
} // namespace tools::maptools
