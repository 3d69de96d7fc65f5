/*
 * Looks datasets up by name in a shapefile folder, a personal geodatabase and a multi-user
 * database, and checks what GetDatasetByName returns along with the workspace it hands back. SetUp
 * builds the same content in a new workspace for the kind under test, so one table of cases can
 * hold an expected result for folders and another for geodatabases. The workspace argument works
 * both ways: the first test passes it in null and reads it afterwards, the second passes in an
 * open workspace with an empty path and expects the same object back.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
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

// A workspace of each kind with a class at the top ("Streams") and one in the feature dataset
// "Hydro" ("Catchment"). In a folder the feature dataset is the subfolder "Hydro"; the folder
// also holds the grid "fdr" in its subfolder "grids" and a class in a hidden subfolder. A
// geodatabase also holds the table "Gages".
class DatasetByName : public testing_support::UtilsGenTest,
                      public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        path = WorkspacePath(GetParam(), "hydro");
        // An empty path ends SetUp here and skips the test body, so nothing below runs without a
        // workspace.
        if (path.empty())
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        auto workspace = gdb::Workspace::Create(path);
        workspace->CreateFeatureClass("Streams", LineFields());
        if (IsFolder()) {
            // The subfolder is made as a workspace of its own, since that is how a folder holds a
            // feature dataset.
            gdb::Workspace::Create(path + "/Hydro")->CreateFeatureClass("Catchment", LineFields());
            // The "Hidden" row expects no result even with "*", so a search that walked into
            // ".edit" would fail it.
            gdb::Workspace::Create(path + "/.edit")->CreateFeatureClass("Hidden", LineFields());
            fs::create_directories(fs::path(path) / "grids");
            platform::testkit::WriteGeoTiff(fs::path(path) / "grids" / "fdr.tif", SmallGrid());
        } else {
            workspace->CreateFeatureDataset("Hydro", geometry::SpatialReference::FromEpsg(26915));
            workspace->CreateFeatureClass("Catchment", LineFields(), gdb::FeatureType::Simple,
                                          "Hydro");
            workspace->CreateTable("Gages",
                                   gdb::Fields({gdb::Field::Make("V", gdb::FieldType::Integer)}));
        }
    }
    bool IsFolder() const { return GetParam() == gdb::WorkspaceKind::ShapefileFolder; }
    // One shape field is enough, because the tests compare names and workspaces and read no rows.
    static gdb::Fields LineFields()
    {
        return gdb::Fields(
            {gdb::Field::MakeShape(geometry::GeometryType::Polyline, false, false, nullptr)});
    }

    std::string path;
};

TEST_P(DatasetByName, AnyFeatureDatasetMeansTheTopLevelAndEveryFeatureDataset)
{
    // Marks rows whose result is the workspace object itself; the angle brackets keep it apart
    // from the dataset names in the table.
    static constexpr const char* kWorkspace = "<workspace>";
    struct Case {
        // "*" searches the top level and the feature datasets, "" the top level alone, and other
        // text names one feature dataset.
        std::string datasets;
        std::string name;
        int type;
        std::string inFolder; // what is found, "" for nothing
        std::string inGeodatabase;
    };
    for (const Case& c : {
             // Catchment lies in Hydro, so "*" finds it and "" does not. "OWNER.CATCHMENT" finds
             // it too, so neither owner nor case has to match. "Nowhere" hides Streams in a folder
             // but not in a geodatabase.
             Case{"*", "Catchment", 5, "Catchment", "Catchment"},
             Case{"*", "OWNER.CATCHMENT", 5, "Catchment", "Catchment"},
             Case{"*", "Streams", 5, "Streams", "Streams"},
             Case{"*", "Gages", 5, "", "Gages"},
             Case{"*", "Missing", 5, "", ""},
             Case{"*", "Hidden", 5, "", ""},
             Case{"*", "Catchment", 1, "Catchment", ""},
             Case{"*", "fdr", 12, "fdr", ""},
             Case{"Hydro", "Catchment", 5, "Catchment", "Catchment"},
             Case{"", "Catchment", 5, "", ""},
             Case{"", "Streams", 5, "Streams", "Streams"},
             Case{"Nowhere", "Streams", 5, "", "Streams"},
             // A folder's feature datasets are its subfolders.
             Case{"Hydro", "Hydro", 4, kWorkspace, kWorkspace},
             Case{"grids", "fdr", 12, "fdr", ""},
             Case{"", "fdr", 12, "", ""},
             // A feature dataset name never leads out of its place, even back into it.
             Case{"../hydro/Hydro", "Catchment", 5, "", ""},
             Case{"../hydro/grids", "fdr", 12, "", ""},
         }) {
        SCOPED_TRACE(c.datasets + " " + c.name + " " + std::to_string(c.type));
        // Null again for each row, so a workspace handed back by one row is not searched by the
        // next.
        std::shared_ptr<gdb::Workspace> workspace;
        const auto found = utils.GetDatasetByName(0, path, c.datasets, c.name, c.type, workspace);
        const std::string& expected = IsFolder() ? c.inFolder : c.inGeodatabase;
        if (expected.empty()) {
            EXPECT_FALSE(found);
        } else if (expected == kWorkspace) {
            EXPECT_EQ(found, workspace);
        } else if (auto layer = std::dynamic_pointer_cast<host::Layer>(found)) {
            EXPECT_EQ(layer->Name(), expected);
        } else {
            auto table = std::dynamic_pointer_cast<gdb::Table>(found);
            // The lines below dereference the table, so a wrong type has to end the test here.
            ASSERT_TRUE(table);
            // A database may qualify the name with an owner, so only the base name is compared.
            EXPECT_TRUE(gdb::HasSameBaseName(table->Name(), expected)) << table->Name();
            // The workspace handed back is the one that holds what was found.
            EXPECT_EQ(table->GetWorkspace(), workspace);
        }
    }
    // A lookup that finds nothing stays silent: the caller gets null and the user sees no message.
    EXPECT_TRUE(Messages().empty());
}

TEST_P(DatasetByName, AGivenWorkspaceIsSearchedAsItIs)
{
    auto given = gdb::Workspace::Open(path);
    // The open edit session marks this instance; the check further down shows that the lookup
    // neither ended it nor swapped the workspace.
    given->StartEditing(false);
    // A second pointer is passed in, so that the original remains to compare with.
    std::shared_ptr<gdb::Workspace> workspace = given;
    auto streams = std::dynamic_pointer_cast<gdb::Table>(
        utils.GetDatasetByName(0, "", "*", "Streams", 5, workspace));
    ASSERT_TRUE(streams);
    EXPECT_EQ(workspace, given);
    EXPECT_EQ(streams->GetWorkspace(), given);
    EXPECT_TRUE(given->IsBeingEdited());
    given->StopEditing(false);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DatasetByName,
                         ::testing::Values(gdb::WorkspaceKind::ShapefileFolder,
                                           gdb::WorkspaceKind::PersonalGeodatabase,
                                           gdb::WorkspaceKind::MultiUserDatabase),
                         [](const auto& info) {
                             // The returned text becomes part of the test name and has to be
                             // unique within the suite. A further kind added to Values needs its
                             // own case, or it would share the default name.
                             switch (info.param) {
                             case gdb::WorkspaceKind::ShapefileFolder:
                                 return "ShapefileFolder";
                             case gdb::WorkspaceKind::PersonalGeodatabase:
                                 return "PersonalGeodatabase";
                             default:
                                 return "MultiUserDatabase";
                             }
                         });

} // namespace
} // namespace framework
