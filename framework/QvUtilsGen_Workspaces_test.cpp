#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
namespace fs = std::filesystem;
using Workspaces = testing_support::UtilsGenTest;

TEST_F(Workspaces, APersonalGeodatabaseIsOpenedOrCreatedWithItsFolders)
{
    bool existed = true;
    std::string folder = (Folder() / "new" / "deeper").string();
    auto created = utils.CreateMDBWorkSpace("basin", existed, folder);
    ASSERT_TRUE(created);
    EXPECT_FALSE(existed);
    EXPECT_EQ(folder, (Folder() / "new" / "deeper").string() + "/");
    EXPECT_TRUE(fs::is_regular_file(Folder() / "new" / "deeper" / "basin.gpkg"));
    auto opened = utils.CreateMDBWorkSpace("basin.MDB", existed, folder);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(existed);

    // A name with a folder of its own wins over the folder given.
    std::string ignored = (Folder() / "elsewhere").string();
    auto full = utils.CreateMDBWorkSpace((Folder() / "full.mdb").string(), existed, ignored);
    ASSERT_TRUE(full);
    EXPECT_EQ(ignored, Folder().string() + "/");
    EXPECT_FALSE(fs::exists(Folder() / "elsewhere"));
}

TEST_F(Workspaces, VectorLocationsOpenByTheirKindAndNeverCreateAnything)
{
    fs::create_directories(Folder() / "shapes");
    std::string folder = (Folder() / "shapes").string();
    ASSERT_TRUE(utils.OpenVectorWorkSpace(folder));
    EXPECT_EQ(folder, (Folder() / "shapes").string() + "/");

    std::string missing = (Folder() / "missing.mdb").string();
    EXPECT_FALSE(utils.OpenVectorWorkSpace(missing));
    EXPECT_FALSE(fs::exists(Folder() / "missing.gpkg"));

    std::string noFolder = (Folder() / "nowhere").string();
    EXPECT_FALSE(utils.OpenVectorWorkSpace(noFolder));
    // No location is no folder: neither the working folder nor the root.
    for (std::string none : {"", " "}) {
        EXPECT_FALSE(utils.OpenVectorWorkSpace(none)) << '"' << none << '"';
        EXPECT_FALSE(utils.OpenShapeFileWorkSpace(none)) << '"' << none << '"';
    }

    gdb::Workspace::Create((Folder() / "hydro.gpkg").string());
    std::string geodatabase = (Folder() / "hydro.mdb").string();
    auto workspace = utils.OpenVectorWorkSpace(geodatabase);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(utils.getWorkspacePath(workspace), (Folder() / "hydro.gpkg").string());
    // A dataset inside a personal geodatabase is reached through its parent.
    EXPECT_TRUE(utils.OpenFeatureWorkspace((Folder() / "hydro.gpkg" / "Catchment").string()));
    EXPECT_FALSE(utils.OpenFeatureWorkspace((Folder() / "none" / "x").string()));
}

TEST_F(Workspaces, AConnectionThatCannotBeFoundIsReportedUnderTheNameLookedFor)
{
    struct Case {
        std::string given;
        std::string lookedFor; // handed back in the caller's text
    };
    const Case cases[] = {
        {"Database Connections\\missing.dembrel", "Database Connections\\missing.dembrel"},
        // A default connection file's name is looked for in the catalogue.
        {"/home/someone/Connection to basin.dembrel",
         "Database Connections\\Connection to basin.dembrel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string connection = c.given;
        EXPECT_FALSE(utils.OpenDembrelWorkspaceWithConnection(connection));
        EXPECT_EQ(connection, c.lookedFor);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), "Dembrel Connection: " + c.lookedFor + " does not exist.");
    }
    EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(Workspaces, ConnectionsOpenByTheirCatalogueNameWhicheverMemberIsAsked)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::MultiUserDatabase, "basin");
    if (path.empty())
        GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
    gdb::Workspace::Create(path)->CreateFeatureDataset(
        "Network", platform::geometry::SpatialReference::FromEpsg(26915));
    const auto connection = gdb::ConnectionFile::Read(path);
    connection.Write(utils.DatabaseConnectionsFolder() + "/basin.dembrel");
    connection.Write(utils.DatabaseConnectionsFolder() + "/Connection to basin.dembrel");

    for (std::string text : {std::string("Database Connections\\basin.dembrel"),
                             std::string("/home/someone/Connection to basin.dembrel"), path}) {
        SCOPED_TRACE(text);
        auto workspace = utils.OpenDembrelWorkspaceWithConnection(text);
        ASSERT_TRUE(workspace);
        EXPECT_EQ(workspace->Kind(), gdb::WorkspaceKind::MultiUserDatabase);
        EXPECT_TRUE(workspace->Exists("Network", gdb::DatasetType::FeatureDataset));
    }
    std::string location = "Database Connections\\basin.dembrel";
    EXPECT_TRUE(utils.OpenVectorWorkSpace(location));
    EXPECT_TRUE(utils.IsDembrelDataset("Database Connections\\basin.dembrel", "Network"));
    EXPECT_FALSE(utils.IsDembrelDataset("Database Connections\\basin.dembrel", "Streams"));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Workspaces, MapsTablesAndLayersAreFoundByNameAndLocation)
{
    const std::string a = (Folder() / "a.gpkg").string();
    const std::string b = (Folder() / "b.gpkg").string();
    for (const auto& path : {a, b}) {
        auto workspace = gdb::Workspace::Create(path);
        workspace->CreateTable("Gages",
                               gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
    }
    host::MapDocument document;
    auto map = document.AddMap("Hydrology", "Frame A");
    map->AddTable(std::make_shared<host::StandaloneTable>(
        "Gages", host::DataSource{b, "Gages", "GeoPackage"}));
    map->AddTable(std::make_shared<host::StandaloneTable>(
        "Gages", host::DataSource{a, "Gages", "GeoPackage"}));
    EXPECT_EQ(utils.GetpTable(*map, "gages", 10, a), map->GetTable(1));
    EXPECT_EQ(utils.GetpTable(*map, "OWNER.Gages"), nullptr);
    EXPECT_TRUE(Messages().empty());
    // Any other type looks beside the first feature layer whose class lies in a feature
    // dataset: the layer of b's class outside one is passed over.
    EXPECT_EQ(utils.GetpTable(*map, "Gages", 5), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"No feature layer exist in Hydrology\r\n"
                                                   "From: GetpTable"});
    const auto sr = std::make_shared<const platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(32613));
    const gdb::Fields points(
        {gdb::Field::MakeOid(),
         gdb::Field::MakeShape(platform::geometry::GeometryType::Point, false, false, sr)});
    gdb::Workspace::Open(b)->CreateFeatureClass("Loose", points);
    auto inA = gdb::Workspace::Open(a);
    inA->CreateFeatureDataset("Hydro", *sr);
    inA->CreateFeatureClass("Gauges", points, gdb::FeatureType::Simple, "Hydro");
    map->AddLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, "Gauges",
                                                host::DataSource{a, "Gauges", "GeoPackage"}));
    map->AddLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, "Loose",
                                                host::DataSource{b, "Loose", "GeoPackage"}));
    const auto beside = utils.GetpTable(*map, "Gages", 5);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->Source(), (host::DataSource{a, "Gages", "GeoPackage"}));
    EXPECT_EQ(map->TableCount(), 2);
    EXPECT_EQ(utils.GetpTable(*map, "Nothing", 5), nullptr);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(utils.GetMapByElementName(document, "frame a", false), map);
    EXPECT_EQ(utils.GetMapByName(document, " hydrology "), map);
    EXPECT_EQ(utils.GetMapByElementName(document, "Frame B", false), nullptr);
    auto made = utils.GetMapByElementName(document, "Frame B", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(document.Layout().ElementName(*made), "Frame B");

    auto workspace = gdb::Workspace::Open(a);
    EXPECT_TRUE(utils.GetpTableInWorkspace(workspace, "Gages"));
    EXPECT_FALSE(utils.GetpTableInWorkspace(workspace, "Nothing"));
    auto table = utils.CreatepTable(workspace, "OWNER.Keys", {"KEY,4,35,0", "SEED,3,12,0"});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Name(), "Keys");
    EXPECT_EQ(table->GetFields()[0].name, "OBJECTID");
    EXPECT_FALSE(utils.CreatepTable(workspace, "Bad", {"KEY,4,35"}));
    EXPECT_FALSE(workspace->Exists("Bad"));
}

} // namespace
} // namespace framework
