/*
 * Tests the dataset and layer lookups on small workspaces and maps built inside each test. The
 * first test covers name matching in a workspace, the second covers layer names, kinds and nesting
 * in a map that needs no data. The third joins both sides: it stores features, points a layer at
 * them by path, and reaches the class and its neighbours through that layer before querying by
 * location.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;

class Datasets : public testing_support::UtilsGenTest
{
  protected:
    // One polygon shape and one integer are enough: the lookups need a feature class, and the
    // query test tells features apart by GridID.
    gdb::Fields PolygonFields()
    {
        return gdb::Fields(
            {gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, nullptr),
             gdb::Field::Make("GridID", gdb::FieldType::Integer)});
    }
};

TEST_F(Datasets, ADatasetNameMatchesItselfOrAnOwnerQualifiedFormNeverALongerName)
{
    auto workspace =
        gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "basin"));
    // The longer name is created first and stands alone, so a comparison of name endings would
    // wrongly find it for "Catchment". The type is left to the method's default.
    workspace->CreateFeatureClass("ADJOINTCATCHMENT", PolygonFields());
    EXPECT_FALSE(utils.GetpDataset(workspace, "Catchment"));
    workspace->CreateFeatureClass("CATCHMENT", PolygonFields());
    workspace->CreateTable("Catchments",
                           gdb::Fields({gdb::Field::Make("V", gdb::FieldType::Integer)}));
    struct Case {
        std::string asked;
        int type;
        std::string found; // "" for none
    };
    // The cases vary the name and the type separately. "Catchment" finds CATCHMENT under type 1
    // but nothing under type 10, where "Catchments" is found. "atchment" ends two stored names and
    // must still match neither, while a leading "owner." is ignored.
    for (const Case& c :
         {Case{"Catchment", 1, "CATCHMENT"}, Case{"owner.catchment", 5, "CATCHMENT"},
          Case{"Catchment", 10, ""}, Case{"AdjointCatchment", 1, "ADJOINTCATCHMENT"},
          Case{"atchment", 1, ""}, Case{"other.adjointcatchment", 1, "ADJOINTCATCHMENT"},
          Case{"Catchments", 10, "Catchments"}}) {
        // Names the failing case in the output, as the assertion below is shared by the whole
        // loop.
        SCOPED_TRACE(c.asked + " " + std::to_string(c.type));
        const auto found = utils.GetpDataset(workspace, c.asked, c.type);
        EXPECT_EQ(found ? found->name : "", c.found);
    }
    EXPECT_TRUE(utils.GetpFeatureClassInWorkspace(workspace, "ADJOINTCATCHMENT"));
    // "Catchments" exists, but as a table, so the feature class lookup must refuse it.
    EXPECT_FALSE(utils.GetpFeatureClassInWorkspace(workspace, "Catchments"));
}

TEST_F(Datasets, LayersAreFoundByNameOneGroupDeepAndByKind)
{
    host::Map map("Layers");
    // "Deep" lies in a group within a group, one level beyond what GetpLayerByName reaches;
    // "Member" lies just within reach.
    auto inner = std::make_shared<host::Layer>(host::LayerKind::Group, "inner");
    inner->Add(std::make_shared<host::Layer>(host::LayerKind::Feature, "Deep"));
    auto group = std::make_shared<host::Layer>(host::LayerKind::Group, "Group");
    group->Add(std::make_shared<host::Layer>(host::LayerKind::Feature, "Member"));
    group->Add(inner);
    auto broken = std::make_shared<host::Layer>(host::LayerKind::Feature, "Broken");
    // The name would match, so validity is the sole reason for "Broken" not to be found.
    broken->SetValid(false);
    map.AddLayer(std::make_shared<host::Layer>(host::LayerKind::Raster, "Catchment"));
    map.AddLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, "Catchment"));
    map.AddLayer(group);
    map.AddLayer(broken);
    // AddLayer puts each new layer on top: Broken, Group, Catchment (feature), Catchment (raster).

    EXPECT_TRUE(utils.GetpLayerByName(map, "member"));
    EXPECT_FALSE(utils.GetpLayerByName(map, "member", true));
    EXPECT_FALSE(utils.GetpLayerByName(map, "Deep"));
    EXPECT_FALSE(utils.GetpLayerByName(map, "Group"));
    EXPECT_FALSE(utils.GetpLayerByName(map, "Broken"));
    // Counting from the top, Broken is 0, Group is 1 and the feature layer Catchment is 2, ahead
    // of the raster at 3. The case-sensitive call finds neither and gives -1.
    EXPECT_EQ(utils.GetLayerIndex(map, "CATCHMENT", false), 2);
    EXPECT_EQ(utils.GetLayerIndex(map, "CATCHMENT", true), -1);
    // Both layers are called Catchment, so the kind must decide which one comes back.
    EXPECT_EQ(utils.GetpRasterLayer(map, "catchment", false)->Kind(), host::LayerKind::Raster);
    EXPECT_EQ(utils.GetpFeatureLayer(map, "Catchment", true)->Kind(), host::LayerKind::Feature);
}

TEST_F(Datasets, FeatureClassesAreReachedThroughTheirLayersAndQueriedBySpace)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "basin");
    auto workspace = gdb::Workspace::Create(path);
    workspace->CreateFeatureDataset("Hydro", geometry::SpatialReference::FromEpsg(26915));
    // The class goes into "Hydro" because GetpTableViaFeatureLayer gives null for a class without
    // a feature dataset.
    auto catchments = workspace->CreateFeatureClass("Catchment", PolygonFields(),
                                                    gdb::FeatureType::Simple, "Hydro", "Catchment");
    workspace->CreateTable("NERINIDTABLE",
                           gdb::Fields({gdb::Field::Make("V", gdb::FieldType::Integer)}));
    // Two squares side by side: GridID 1 spans x from 0 to 10, GridID 2 spans x from 10 to 20.
    for (int i = 0; i < 2; ++i) {
        auto feature = catchments->CreateFeature();
        feature->SetShape(geometry::Geometry::MakePolygon(
            geometry::Envelope::Of(10.0 * i, 0, 10.0 * i + 10, 10)));
        feature->SetValue("GridID", platform::com::Variant(i + 1));
        feature->Store();
    }
    host::Map map("Layers");
    // The layer is named "Catchments" and its class "Catchment", so the checks below can tell a
    // search by class from a search by layer name.
    auto layer = std::make_shared<host::Layer>(host::LayerKind::Feature, "Catchments",
                                               host::DataSource{path, "Catchment", "GeoPackage"});
    map.AddLayer(layer);
    EXPECT_EQ(utils.GetpLayerByFeatureClassName(map, "CATCHMENT"), layer);
    EXPECT_FALSE(utils.GetpLayerByFeatureClassName(map, "Catchments"));
    EXPECT_TRUE(utils.GetpTableViaFeatureLayer(*layer, "NERINIDTABLE"));
    EXPECT_TRUE(utils.GetpFeatureClass(workspace, "Hydro", " catchment "));

    // The point (15, 5) lies inside the second square alone. Both features satisfy "GridID > 0",
    // so the geometry is what narrows the result to one.
    auto cursor = utils.SpatialQuery(*catchments, geometry::Geometry::MakePoint({15, 5}),
                                     gdb::SpatialRelation::Intersects, "GridID > 0");
    // The count is needed because a cursor without rows would skip the loop and its check
    // altogether.
    int hits = 0;
    while (auto row = cursor->NextRow()) {
        EXPECT_EQ(row->Value("GridID").ToLong(), 2);
        ++hits;
    }
    EXPECT_EQ(hits, 1);
}

} // namespace
} // namespace framework
