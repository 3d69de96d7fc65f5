/*
 * Runs the layer, map and graphics helpers against real files in the test folder and documents
 * held in memory. The fixture supplies the folder, the object under test and the message texts it
 * recorded, so a test can check both what was reported and that nothing was. Several tests go full
 * circle: they add or create something, ask for its path or key, then delete by it and look again.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/testkit/GeoTiff.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;

class Layers : public testing_support::UtilsGenTest
{
  protected:
    // The smallest field set a feature class needs here: one polyline shape field with a null
    // coordinate system.
    gdb::Fields LineFields()
    {
        return gdb::Fields(
            {gdb::Field::MakeShape(geometry::GeometryType::Polyline, false, false, nullptr)});
    }
};

TEST_F(Layers, ResultsAreAddedToTheFocusMap)
{
    auto app = host::Application::Create();
    auto map = app->Document()->FocusMap();
    fs::create_directories(Folder() / "grids");
    const auto grid = platform::testkit::WriteGeoTiff(Folder() / "grids" / "fdr.tif", SmallGrid());
    // The empty name makes the layer take the raster's own, fdr, which is checked below.
    utils.AddRasterLayer(*app, grid, "", false, false);
    ASSERT_EQ(map->LayerCount(), 1);
    EXPECT_EQ(map->GetLayer(0)->Name(), "fdr");
    EXPECT_FALSE(map->GetLayer(0)->Visible());
    EXPECT_EQ(utils.NumOfRow(grid), 8);
    EXPECT_EQ(utils.GetLayerPath(*map->GetLayer(0)), (Folder() / "grids" / "fdr.tif").string());

    // A null class must be reported and must not add a layer, so the count stays at 1.
    utils.AddFeatureLayer(*app, nullptr, "Streams");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Input FeatureClass is nothing"});
    EXPECT_EQ(map->LayerCount(), 1);

    auto shapes = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::ShapefileFolder, "shp"));
    auto streams = shapes->CreateFeatureClass("drainage", LineFields());
    utils.AddFeatureLayer(*app, streams, "Streams");
    // The new layer went on top, so index 0 now means Streams and no longer the raster.
    ASSERT_EQ(map->LayerCount(), 2);
    // The path names the shapefile itself, whatever the layer is called.
    EXPECT_EQ(utils.GetLayerPath(*map->GetLayer(0)), shapes->PathName() + "/drainage.shp");
    EXPECT_TRUE(utils.DeleteLayerOnDisk(shapes->PathName() + "/drainage.shp"));
    EXPECT_FALSE(fs::exists(shapes->PathName() + "/drainage.shp"));
    // The layer is still in the map, but its data is gone: its path turns empty, and a second
    // deletion finds nothing to delete.
    EXPECT_EQ(utils.GetLayerPath(*map->GetLayer(0)), "");
    EXPECT_FALSE(utils.DeleteLayerOnDisk(shapes->PathName() + "/drainage.shp"));
}

TEST_F(Layers, AMapGivenNoSystemTakesThatOfTheFirstLayerAddedThatHasOne)
{
    auto app = host::Application::Create();
    auto map = app->Document()->FocusMap();
    const auto sr = [](int code) {
        return std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromEpsg(code));
    };
    // With neither a system of its own nor any layer, the map answers null.
    EXPECT_FALSE(utils.GetMapSpatialReference(*map));

    // At the bottom a layer whose data is gone and one without a system, then a grid in NAD 83
    // (EPSG 4269) inside a group, then on top a class in UTM 13 N.
    map->AddLayer(std::make_shared<host::Layer>(
        host::LayerKind::Raster, "gone", host::DataSource{Folder().string(), "gone", "GeoTIFF"}));
    fs::create_directories(Folder() / "grids");
    const auto plain =
        platform::testkit::WriteGeoTiff(Folder() / "grids" / "plain.tif", SmallGrid());
    utils.AddRasterLayer(*app, plain, "", true, false);
    const auto nad83 = platform::testkit::WriteGeoTiff(Folder() / "grids" / "nad.tif", SmallGrid(),
                                                       sr(4269)->Wkt());
    // The group is built by hand, since AddRasterLayer puts a layer straight into the map and the
    // grid must sit one level down.
    auto group = std::make_shared<host::Layer>(host::LayerKind::Group, "Grids");
    group->Add(std::make_shared<host::Layer>(
        host::LayerKind::Raster, "nad",
        host::DataSource{(Folder() / "grids").string(), "nad", "GeoTIFF"}));
    map->AddLayer(group);
    auto ws = gdb::Workspace::Create((Folder() / "hydro.gpkg").string());
    utils.AddFeatureLayer(
        *app,
        ws->CreateFeatureClass("Streams",
                               gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Polyline,
                                                                  false, false, sr(32613))})),
        "", true, false);

    // Indexes run from the top down: 0 is the class, 1 the group, 2 the grid without a system and
    // 3 the layer whose data is gone.
    EXPECT_EQ(utils.GetLayerSpatialReference(*map->GetLayer(0))->Epsg(), 32613);
    EXPECT_FALSE(utils.GetLayerSpatialReference(*map->GetLayer(2)));
    EXPECT_FALSE(utils.GetLayerSpatialReference(*map->GetLayer(3)));
    // From the bottom up, the layers at 3 and 2 give null, and the group at 1 gives 4269 before
    // the class on top is asked.
    EXPECT_EQ(utils.GetMapSpatialReference(*map)->Epsg(), 4269);
    // A system of its own wins.
    map->SetSpatialReference(sr(26913)->Wkt());
    EXPECT_EQ(utils.GetMapSpatialReference(*map)->Epsg(), 26913);
    // The lookups stay silent: even the layer that could not be read has raised no message.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Layers, ThePathOfAGeodatabaseClassNamesItsFeatureDataset)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "basin");
    auto workspace = gdb::Workspace::Create(path);
    workspace->CreateFeatureDataset("Hydro", geometry::SpatialReference::FromEpsg(26915));
    workspace->CreateFeatureClass("DrainageLine", LineFields(), gdb::FeatureType::Simple, "Hydro",
                                  "DrainageLine");
    // The layer's name differs from the class's on purpose: the expected path must end in
    // DrainageLine and not in Lines.
    host::Layer layer(host::LayerKind::Feature, "Lines",
                      host::DataSource{path, "DrainageLine", "GeoPackage"});
    const std::string expected = gdb::PersonalGeodatabaseFile(path) + "/Hydro/DrainageLine";
    EXPECT_EQ(utils.GetLayerPath(layer), expected);
    // The path from GetLayerPath goes back in unchanged, which shows that the feature dataset in
    // its middle does not hinder the deletion.
    EXPECT_TRUE(utils.DeleteLayerOnDisk(expected));
    EXPECT_FALSE(gdb::Workspace::Open(path)->Exists("DrainageLine"));
}

TEST_F(Layers, MapsCarryAFrameNameOfTheirOwn)
{
    // A new document already holds one map called Layers, which is why the listing below starts
    // with it as Map0.
    host::MapDocument document;
    std::string view;
    auto map2 = utils.CreateMap(document, "Map2", false, view);
    EXPECT_EQ(view, "Map2");
    EXPECT_EQ(map2->Name(), "Map2");
    EXPECT_NE(document.FocusMap(), map2);
    std::string basinView = "Basin A";
    auto basin = utils.CreateMap(document, "BasinA", true, basinView);
    EXPECT_EQ(basin->Name(), "Basin A");
    EXPECT_EQ(document.FocusMap(), basin);
    EXPECT_EQ(utils.GetMapElementName(document, "basin a"), "BasinA");
    // With a map handed in, the empty name plays no part and the map's own element name comes
    // back.
    std::shared_ptr<host::Map> given = map2;
    EXPECT_EQ(utils.GetMapElementName(document, "", &given), "Map2");
    EXPECT_TRUE(utils.ElementNameExist(document, "Map2"));
    EXPECT_FALSE(utils.ElementNameExist(document, "map2"));
    EXPECT_EQ(utils.GetMapElementNames(document),
              "Map0 Name=Layers TagName=Layers\r\nMap1 Name=Map2 TagName=Map2\r\n"
              "Map2 Name=Basin A TagName=BasinA");
    utils.AddNewMap(document, "Extra");
    EXPECT_EQ(document.FocusMap()->Name(), "Extra");
}

TEST_F(Layers, GraphicsAndLayersOfANameAreRemovedTogether)
{
    host::MapDocument document;
    auto first = document.FocusMap();
    for (const char* name : {"Flash", "flash", "Other", "FLASH"}) {
        auto element = std::make_shared<host::GraphicElement>();
        element->name = name;
        first->Graphics().AddElement(element);
    }
    // Renaming changes the element and not the list, so it can be done inside the loop, unlike a
    // deletion.
    for (const auto& element : first->Graphics().Elements())
        if (element->name == "Other")
            utils.SetElementName(element, "Kept");
    // Three spellings of flash go; the renamed element is the one left.
    EXPECT_EQ(utils.RemoveElementsByName(*first, "flash"), 3);
    ASSERT_EQ(first->Graphics().Elements().size(), 1u);
    EXPECT_EQ(first->Graphics().Elements()[0]->name, "Kept");

    const std::string path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "basin");
    gdb::Workspace::Create(path)->CreateFeatureClass("Streams", LineFields());
    std::string view;
    auto second = utils.CreateMap(document, "Second", false, view);
    // Both maps get a layer of their own on the same class, so one call has a match in each map.
    for (const auto& map : {first, second})
        map->AddLayer(std::make_shared<host::Layer>(
            host::LayerKind::Feature, "Streams", host::DataSource{path, "Streams", "GeoPackage"}));
    auto layers = utils.GetAllLayersByName(document, "Streams");
    ASSERT_TRUE(layers);
    // The keys follow the order of the maps, and the first map carries its default name Layers.
    EXPECT_EQ(layers->ReturnKeys(), (std::vector<std::string>{"Layers:Streams", "Second:Streams"}));
    EXPECT_EQ(utils.RemoveAllLayersByName(document, "Streams"), 2);
    EXPECT_EQ(first->LayerCount() + second->LayerCount(), 0);
}

} // namespace
} // namespace framework
