/*
 * Exercises the map procedures of modQuellithFunctions against a small drainage data set written
 * to a GeoPackage on disk. The fixture stores six lines, puts two layers on their class into the
 * focus map, one at the top level and one inside a group, and leaves both to the tests. Procedures
 * mostly report through a return number, 0 for success, and hand their answer back through an out
 * parameter or the layer's selection, so the tests check both. GoogleTest builds a new fixture
 * object and runs SetUp for each test, and the expected numbers all derive from the rows stored
 * there.
 */
#include "framework/common/dCollection.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Map.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modUtilsGeneral.h"

namespace tools::shell
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace host = platform::host;
namespace functions = modQuellithFunctions;
using platform::com::Variant;

// Drainage lines and areas in a GeoPackage made by the test, shown in a map with a group.
class MapProcedures : public testing_support::QuellithHostTest
{
  protected:
    // The base SetUp runs first because the steps after it use Folder() and app().
    void SetUp() override
    {
        QuellithHostTest::SetUp();
        workspace = gdb::Workspace::Create((Folder() / "lines.gpkg").string());
        sr = std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
        lines = workspace->CreateFeatureClass(
            "DrainageLine",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, sr),
                         gdb::Field::Make("NerinID", gdb::FieldType::String, 20),
                         gdb::Field::Make("NextDownID", gdb::FieldType::String, 20),
                         gdb::Field::Make("Length", gdb::FieldType::Double)}),
            gdb::FeatureType::Simple, "", "Drainage Lines");
        // 1 -> 3 <- 2, 3 -> 4 -> 5 -> 4 (a cycle), 6 with a Null next-down id.
        const std::vector<std::tuple<const char*, const char*, double>> rows = {
            {"a'1", "c", 1}, {"b", "c", 2},  {"c", "d", 4},
            {"d", "e", 8},   {"e", "d", 16}, {"f", nullptr, 32}};
        // Store order fixes the object ids, which the tests use as literals: a'1 is 1, b is 2, and
        // so on to f as 6. The lengths are distinct powers of two, so a sum tells exactly which
        // rows went into it. Reordering or inserting rows changes the expected values throughout.
        for (const auto& [id, next, length] : rows) {
            auto feature = lines->CreateFeature();
            feature->SetShape(geo::Geometry::MakePolyline({{{0, 0}, {length, 0}}}));
            feature->SetValue("NerinID", Variant(id));
            // The null pointer in the last row has to become a Null value here; it must not reach
            // the Variant constructor as a string.
            feature->SetValue("NextDownID", next ? Variant(next) : Variant::Null());
            feature->SetValue("Length", Variant(length));
            feature->Store();
        }
        map = app().Document()->FocusMap();
        streams = std::make_shared<host::Layer>(
            host::LayerKind::Feature, "Streams",
            host::DataSource{workspace->PathName(), "DrainageLine", "GeoPackage"});
        auto group = std::make_shared<host::Layer>(host::LayerKind::Group, "Rivers");
        // Same data source as the top-level layer, but with a prefixed name and a parent group, so
        // that lookups have two candidates to tell apart.
        grouped = std::make_shared<host::Layer>(
            host::LayerKind::Feature, "owner.Streams",
            host::DataSource{workspace->PathName(), "DrainageLine", "GeoPackage"});
        group->Add(grouped);
        map->AddLayer(group);
        map->AddLayer(streams);
    }

    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<const geo::SpatialReference> sr;
    std::shared_ptr<gdb::FeatureClass> lines;
    std::shared_ptr<host::Map> map;
    std::shared_ptr<host::Layer> streams, grouped;
};

TEST_F(MapProcedures, LayersByNameAndByClassAlias)
{
    // A group and a layer name are joined by a colon, and a prefix up to the dot is ignored on
    // either side: "Streams" finds "owner.Streams" here, and "other.Streams" finds "Streams"
    // below.
    EXPECT_EQ(functions::GetLayerByName(*map, "Rivers:Streams"), grouped);
    // Case does not matter, and an unqualified name gives the top-level layer even though the
    // grouped one matches without its prefix.
    EXPECT_EQ(functions::GetLayerByName(*map, "streams"), streams);
    EXPECT_EQ(functions::GetLayerByName(*map, "other.Streams"), streams);
    EXPECT_EQ(functions::GetLayerByName(*map, "rivers")->Kind(), host::LayerKind::Group);
    EXPECT_EQ(functions::GetLayerByName(*map, "Lakes"), nullptr);
    // The lookup goes by the alias of the feature class, not by the layer's own name, which is why
    // "Streams" finds nothing on the next line.
    EXPECT_EQ(functions::GetFeatureLayerByClassName(*map, "drainage lines"), streams);
    EXPECT_EQ(functions::GetFeatureLayerByClassName(*map, "Streams"), nullptr);

    framework::common::dCollection record;
    grouped->SetSelectable(false);
    // Saving also switches selectability on, so the record is the only place that still knows the
    // grouped layer was off until the restore.
    functions::SaveLayerSelectability(*map, record);
    EXPECT_TRUE(grouped->Selectable());
    functions::RestoreLayerSelectability(*map, record);
    EXPECT_FALSE(grouped->Selectable());
    EXPECT_TRUE(streams->Selectable());
}

TEST_F(MapProcedures, FieldNamesCommonToClasses)
{
    // The lower-case "length" differs from the field of the lines only in case, while Count has no
    // counterpart there.
    auto other = workspace->CreateTable(
        "Other", gdb::Fields({gdb::Field::Make("length", gdb::FieldType::Double),
                              gdb::Field::Make("Count", gdb::FieldType::Integer)}));
    framework::common::dCollection names;
    functions::GetNumericFieldNames(*lines, names);
    functions::GetNumericFieldNames(*other, names);
    EXPECT_EQ(names.Count(), 2); // Length (once, whatever its case) and Count
    // Count is dropped because the lines lack it. The spelling that remains is the one of the
    // class collected first, and it is found under key "1".
    functions::KeepCommonFieldNames({lines, other}, names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.GetValueString("1"), "Length");
}

TEST_F(MapProcedures, StatisticsOverTheSelection)
{
    streams->SetSelection({1, 2, 6});
    double result = -1;
    ASSERT_EQ(functions::GetSelectionStatistic(modUtilsGeneral::kSum, *streams, "Length", result),
              0);
    // Objects 1, 2 and 6 have lengths 1, 2 and 32.
    EXPECT_EQ(result, 35.0);
    ASSERT_EQ(functions::GetSelectionWeightedAverage(*streams, "Length", "Length", result), 0);
    // Length serves as both value and weight, so the result is the sum of squares over the sum:
    // 1029 / 35.
    EXPECT_DOUBLE_EQ(result, (1.0 + 4.0 + 1024.0) / 35.0);
    streams->ClearSelection();
    // An empty selection is not an error: the call succeeds and overwrites the earlier average
    // with 0.
    ASSERT_EQ(functions::GetSelectionStatistic(modUtilsGeneral::kMean, *streams, "Length", result),
              0);
    EXPECT_EQ(result, 0.0);
    streams->SetSelection({1});
    // A marker value, to show that a failing call leaves the result untouched.
    result = 7;
    EXPECT_NE(functions::GetSelectionStatistic(modUtilsGeneral::kSum, *streams, "NoSuch", result),
              0);
    EXPECT_EQ(result, 7.0);
    // Unlike an empty selection, an empty row set argument is reported as a failure.
    EXPECT_NE(functions::GetRowSetStatistic(modUtilsGeneral::kSum, {}, "Length", result), 0);
}

TEST_F(MapProcedures, UpstreamAndDownstreamWalksByIdentifier)
{
    const int id = lines->FindField("NerinID");
    const int next = lines->FindField("NextDownID");
    struct Case {
        const char* name;
        std::int64_t start;
        bool upstream;
        std::vector<std::int64_t> selected;
        std::size_t nulls;
    };
    // The start feature is part of the result. Upstream from 3 (c) finds 1 and 2, whose next-down
    // id is c, and then looks for rows pointing at a'1, where the quote must not break the search.
    // Downstream from 1 goes c, d, e and back to d, where the walk has to stop.
    const std::vector<Case> cases = {
        {"upstream of the confluence, across an apostrophe", 3, true, {1, 2, 3}, 0},
        {"a headwater selects itself", 2, true, {2}, 0},
        {"downstream ends in the cycle", 1, false, {1, 3, 4, 5}, 0},
        {"a Null next-down id is reported", 6, false, {6}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case starts from a null pointer and the call
        // itself must supply the collection, even when it stays empty.
        std::shared_ptr<framework::common::dCollection> nulls;
        ASSERT_EQ(functions::SelectUpstreamByNextDownID(*streams, lines->GetFeature(c.start), id,
                                                        next, c.upstream, nulls),
                  0);
        // Vectors compare element by element, so the expected ids are listed in ascending order.
        EXPECT_EQ(streams->Selection(), c.selected);
        ASSERT_NE(nulls, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(nulls->Count()), c.nulls);
    }
}

TEST_F(MapProcedures, RelatedFeaturesThroughARelationshipClass)
{
    auto areas = workspace->CreateFeatureClass(
        "Areas", gdb::Fields({gdb::Field::MakeOid(),
                              gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                              gdb::Field::Make("LineID", gdb::FieldType::String, 20),
                              gdb::Field::Make("Rain", gdb::FieldType::Double)}));
    // Areas 1 and 2 belong to line c (object 3), area 3 to line d (object 4).
    for (const auto& [line, rain] :
         std::vector<std::pair<const char*, double>>{{"c", 10}, {"c", 30}, {"d", 50}}) {
        auto area = areas->CreateFeature();
        area->SetShape(geo::Geometry::MakePolygon(
            std::vector<geo::Path>{{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}}));
        area->SetValue("LineID", Variant(line));
        area->SetValue("Rain", Variant(rain));
        area->Store();
    }
    gdb::RelationshipClassDef def;
    def.name = "LineAreas";
    def.originClassName = "DrainageLine";
    def.destinationClassName = "Areas";
    def.originPrimaryKey = "NerinID";
    def.originForeignKey = "LineID";
    // The relationship joins NerinID to LineID; the related procedures below are given only layer
    // names, not these keys.
    workspace->CreateRelationshipClass(def);
    auto areaLayer = std::make_shared<host::Layer>(
        host::LayerKind::Feature, "Rainfall Areas",
        host::DataSource{workspace->PathName(), "Areas", "GeoPackage"});
    map->AddLayer(areaLayer);

    streams->SetSelection({3, 4});
    double result = 0;
    ASSERT_EQ(functions::GetRelatedStatistic(*map, modUtilsGeneral::kSum, *streams,
                                             "rainfall areas", "Rain", result),
              0);
    EXPECT_EQ(result, 90.0);
    result = 0;
    // A layer name that the map does not have counts as success with a result of 0.
    ASSERT_EQ(functions::GetRelatedStatistic(*map, modUtilsGeneral::kSum, *streams, "Lakes", "Rain",
                                             result),
              0);
    EXPECT_EQ(result, 0.0);

    const auto line = lines->GetFeature(3);
    const std::int16_t rain = static_cast<std::int16_t>(areas->FindField("Rain"));
    // Index 0 is the object id, the first field of the class. The call returns 0, yet Rain keeps
    // its value.
    ASSERT_EQ(functions::SetRelatedFeaturesValue(*map, *line, "Rainfall Areas", 0, 99), 0);
    EXPECT_EQ(areas->GetFeature(1)->Value("Rain").ToDouble(), 10.0);
    ASSERT_EQ(functions::SetRelatedFeaturesValue(*map, *line, "Rainfall Areas", rain, 7), 0);
    EXPECT_EQ(areas->GetFeature(1)->Value("Rain").ToDouble(), 7.0);
    EXPECT_EQ(areas->GetFeature(2)->Value("Rain").ToDouble(), 7.0);
    // Area 3 hangs on line d, so writing through line c must not reach it.
    EXPECT_EQ(areas->GetFeature(3)->Value("Rain").ToDouble(), 50.0);
}

TEST_F(MapProcedures, BrowsingForTheDataPathOfTheGlobalTools)
{
    const auto folder = Folder() / "units";
    std::filesystem::create_directories(folder);
    // The answer is set up before the call because the dialog is opened inside it.
    ui().AnswerBrowse({folder.string()});
    std::string location, path;
    std::shared_ptr<gdb::Workspace> chosen;
    EXPECT_EQ(functions::BrowseForDataPath(app().hWnd(), location, path,
                                           "Select the data path to the preprocessed cataloging "
                                           "units",
                                           chosen),
              0);
    ASSERT_NE(chosen, nullptr);
    // Both strings end in a separator: path is the chosen folder, location its parent.
    EXPECT_EQ(path, folder.string() + "/");
    EXPECT_EQ(location, Folder().string() + "/");

    ui().AnswerBrowseCancel();
    std::shared_ptr<gdb::Workspace> none;
    // Cancelling also returns 0; the workspace left null is what tells it from a choice.
    EXPECT_EQ(functions::BrowseForDataPath(app().hWnd(), location, path, "t", none), 0);
    EXPECT_EQ(none, nullptr);

    // A ring with a hole: the element keeps where the hole starts.
    const auto element = functions::CreatePolygonElement(
        geo::Geometry::MakePolygon(std::vector<geo::Path>{{{0, 0}, {0, 3}, {3, 3}, {0, 0}},
                                                          {{1, 1.5}, {1.5, 2}, {1, 2}, {1, 1.5}}}),
        0, 2.0, 255, 1, 0);
    ASSERT_TRUE(element.has_value());
    // Each ring repeats its first point to close, so the outer ring takes points 0 to 3 and the
    // hole starts at 4.
    EXPECT_EQ(element->ringStarts, (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(element->points.size(), 8u);
    EXPECT_EQ(element->symbol->outline->width, 2.0);
    EXPECT_EQ(element->symbol->outline->color.red, 255);
    // A point is no polygon: the result is empty and a message box reports it. rfind with position
    // 0 tests only the start of the text.
    EXPECT_FALSE(functions::CreatePolygonElement(geo::Geometry::MakePoint({0, 0}), 0, 1, 0, 0, 0)
                     .has_value());
    EXPECT_EQ(ui().MessageBoxes().back().text.rfind("Failed in calling CreatePolygonElement:", 0),
              0u);
}

} // namespace
} // namespace tools::shell
