/*
 * Exercises how the framework's utilities turn location texts into workspaces: opening and
 * creating folders, classifying paths, finding a map's workspace, resolving database connections
 * and browsing. Several of the calls take their strings by reference and rewrite them, so the
 * tests check the changed text as well as the returned workspace. Folders and geodatabases are
 * made under the fixture's folder, and user choices are queued on its scripted interface before
 * the call that asks for them. The database test is skipped when no connection is configured.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterWorkspace.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace host = platform::host;

class Locations : public testing_support::UtilsGenTest
{
};

TEST_F(Locations, TheTemporaryWorkspaceIsTheSystemsPrivateFolder)
{
    std::string type, path;
    auto vector = utils.OpenTempWorkspace(type, path);
    EXPECT_EQ(type, "VECTOR");
    EXPECT_EQ(path, Temp());
    ASSERT_TRUE(vector.vector);
    EXPECT_EQ(vector.vector->Kind(), gdb::WorkspaceKind::ShapefileFolder);
    // The mask keeps the special bits too, so the comparison fails if group or others have any
    // access, or if a set-id or sticky bit is present.
    EXPECT_EQ(fs::status(Temp()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The type goes in as well as out: empty gave VECTOR above, while this text selects the raster
    // side despite its leading space and lower case. Only one of the result's two pointers is set.
    std::string rasterType = " raster", rasterPath;
    auto raster = utils.OpenTempWorkspace(rasterType, rasterPath);
    ASSERT_TRUE(raster.raster);
    EXPECT_FALSE(raster.vector);
}

TEST_F(Locations, FoldersAreCreatedAndTellWhetherTheyExisted)
{
    std::string path = (Folder() / "a" / "b" / "rasters").string();
    // Starts as true so that the false expected below proves the call wrote it.
    bool existed = true;
    auto workspace = utils.CreateRasterWorkspace(path, existed);
    ASSERT_TRUE(workspace);
    EXPECT_FALSE(existed);
    // The path comes back with a closing separator, and the missing parents "a" and "b" were
    // created on the way.
    EXPECT_EQ(path, (Folder() / "a" / "b" / "rasters").string() + "/");
    EXPECT_TRUE(utils.MakeSureDirectoryExist(path, existed));
    EXPECT_TRUE(existed);

    // A folder path without a separator opens as a shapefile workspace and gets one.
    std::string location = (Folder() / "a").string();
    auto shapes = utils.OpenVectorWorkSpace(location);
    ASSERT_TRUE(shapes);
    EXPECT_EQ(location.back(), '/');
    // The raster setter works the other way round from the openers: it takes the closing separator
    // off the caller's string.
    std::string rasterPath = (Folder() / "a" / "b" / "rasters").string() + "/";
    EXPECT_TRUE(utils.SetRasterWorkspace(rasterPath));
    EXPECT_NE(rasterPath.back(), '/');
}

TEST_F(Locations, LocationTextsAreClassifiedAsWritten)
{
    // The match is case-sensitive: "BASIN.MDB" and "database Connections" miss their patterns and
    // fall through to rasters. In each row exactly one flag is true, and the TIN answer equals the
    // raster one.
    struct Case {
        std::string text;
        bool access, dembrel, rasters;
    };
    for (const Case& c :
         {Case{"/data/basin.mdb", true, false, false}, Case{"/data/BASIN.MDB", false, false, true},
          Case{"Database Connections/hydro.dembrel", false, true, false},
          Case{"database Connections/hydro.dembrel", false, false, true},
          Case{"/data/rasters/", false, false, true}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utils.LocationSupportsAccess(c.text), c.access);
        EXPECT_EQ(utils.LocationSupportsDembrel(c.text), c.dembrel);
        EXPECT_EQ(utils.LocationSupportsRasters(c.text), c.rasters);
        EXPECT_EQ(utils.LocationSupportsTins(c.text), c.rasters);
    }
}

TEST_F(Locations, FeatureDatasetsOfAPersonalGeodatabaseAreFound)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "basin");
    auto workspace = gdb::Workspace::Create(path);
    workspace->CreateFeatureDataset("Hydro", platform::geometry::SpatialReference::FromEpsg(26915));
    EXPECT_TRUE(utils.IsAccessDataset(path, "Hydro"));
    EXPECT_FALSE(utils.IsAccessDataset(path, "Layers"));
    // Asking about an absent geodatabase must answer false without creating its file as a side
    // effect.
    EXPECT_FALSE(utils.IsAccessDataset((Folder() / "missing.mdb").string(), "Hydro"));
    EXPECT_FALSE(fs::exists(Folder() / "missing.gpkg"));
}

TEST_F(Locations, TheWorkspaceOfAMapIsTakenFromItsFeatureLayersOneGroupDeep)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "basin");
    auto workspace = gdb::Workspace::Create(path);
    gdb::Fields fields(
        {gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon, false, false, nullptr)});
    workspace->CreateFeatureClass("Catchment", fields);
    const host::DataSource source{path, "Catchment", "GeoPackage"};

    // The feature layer here is readable but sits two groups down, so depth alone makes the search
    // return null.
    host::Map deep("Deep");
    auto outer = std::make_shared<host::Layer>(host::LayerKind::Group, "outer");
    auto inner = std::make_shared<host::Layer>(host::LayerKind::Group, "inner");
    inner->Add(std::make_shared<host::Layer>(host::LayerKind::Feature, "Catchment", source));
    outer->Add(inner);
    deep.AddLayer(outer);
    EXPECT_FALSE(utils.GetWorkSpace(&deep));

    host::Map grouped("Grouped");
    auto group = std::make_shared<host::Layer>(host::LayerKind::Group, "group");
    // Placed ahead of the good layer: a dataset that cannot be opened must be passed over, not end
    // the search.
    auto broken = std::make_shared<host::Layer>(host::LayerKind::Feature, "Broken",
                                                host::DataSource{path, "Missing", "GeoPackage"});
    group->Add(broken);
    group->Add(std::make_shared<host::Layer>(host::LayerKind::Feature, "Catchment", source));
    grouped.AddLayer(group);
    auto found = utils.GetWorkSpace(&grouped);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->PathName(), gdb::PersonalGeodatabaseFile(path));
    // Server and user are not held against a file-based workspace, so arbitrary names pass; a null
    // workspace still fails.
    EXPECT_TRUE(utils.WorkspaceOK(found, "anyserver", "anyone"));
    EXPECT_FALSE(utils.WorkspaceOK(nullptr));
}

TEST_F(Locations, ConnectionsAreFoundByTheirCatalogueNameAndCheckedForServerAndUser)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::MultiUserDatabase, "hydro");
    // An empty path means no test database is configured.
    if (path.empty())
        GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
    gdb::Workspace::Create(path); // makes the schema
    const auto connection = gdb::ConnectionFile::Read(path);
    // The lookup goes by catalogue name, so the connection must be in the connections folder under
    // that file name before it is opened.
    connection.Write(utils.DatabaseConnectionsFolder() + "/hydro.dembrel");

    // Backslashes are accepted and the dataset after the connection file is ignored. A ".." step,
    // or the folder name with no file, yields null.
    auto workspace = utils.OpenDembrelWorkSpace("Database Connections\\hydro.dembrel\\Catchment");
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->Kind(), gdb::WorkspaceKind::MultiUserDatabase);
    EXPECT_FALSE(utils.OpenDembrelWorkSpace("Database Connections\\..\\hydro.dembrel"));
    EXPECT_FALSE(utils.OpenDembrelWorkSpace("Database Connections"));

    // An empty server or user matches anything, and surrounding spaces are trimmed from given
    // ones. A mismatch in either one is enough to fail, and no message is shown.
    EXPECT_TRUE(utils.WorkspaceOK(workspace, "", ""));
    EXPECT_TRUE(
        utils.WorkspaceOK(workspace, " " + connection.host + " ", " " + connection.user + " "));
    EXPECT_FALSE(utils.WorkspaceOK(workspace, "", "somebodyelse"));
    EXPECT_FALSE(utils.WorkspaceOK(workspace, "otherhost", ""));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Locations, BrowsingForARasterLocationOffersFoldersOnlyAndGivesTheFolderBack)
{
    // The same name is used twice on purpose: cutting the path at the first "rasters" would give
    // the fixture's folder instead of the "rasters" folder inside it.
    fs::create_directories(Folder() / "rasters" / "rasters");
    const std::string picked = (Folder() / "rasters" / "rasters").string();
    ui().AnswerBrowse({picked});
    std::string location, name;
    auto workspace = utils.BrowseForWorkSpace(0, location, name, true);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(name, picked + "/");
    // The location is the parent, though the picked name occurs earlier in the path.
    EXPECT_EQ(location, (Folder() / "rasters").string() + "/");

    ui().AnswerBrowseCancel();
    // Filled beforehand so that a cancelled browse which cleared or overwrote either string would
    // show.
    std::string keptLocation = "kept", keptName = "name";
    EXPECT_FALSE(utils.BrowseForWorkSpace(0, keptLocation, keptName, false));
    EXPECT_EQ(keptLocation, "kept");
    EXPECT_EQ(keptName, "name");
}

} // namespace
} // namespace framework
