/*
 * Checks the naming helpers of QvUtilsGen against real folders, workspaces and a map, with dialogs
 * answered through the test driver. FolderWith supplies folders with chosen content for the tests
 * that look at files. Beside the returned names the tests check the messages, because some
 * refusals must tell the user and others must stay silent. Dialog answers are set before the call
 * that uses them.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <fstream>
#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace host = platform::host;

class Names : public testing_support::UtilsGenTest
{
  protected:
    // Entries that end in "/" become subfolders, the others files with one character in them.
    // Entries must not be empty, because back() is undefined on an empty string.
    std::string FolderWith(const std::vector<std::string>& entries)
    {
        const fs::path folder = Folder() / ("names" + std::to_string(m_count++));
        fs::create_directories(folder);
        for (const std::string& entry : entries) {
            if (entry.back() == '/')
                fs::create_directories(folder / entry);
            else
                std::ofstream(folder / entry) << "x";
        }
        return folder.string();
    }
    // Gives each call its own folder, so entries of one case cannot change the number found in the
    // next.
    int m_count = 0;
};

TEST_F(Names, AFreeGridNameFollowsTheNumberedFilesOfTheFolder)
{
    struct Case {
        std::vector<std::string> entries;
        std::string expected;
    };
    // "Fac7.txt" does not match "fac" because of its case, so counting starts at 1. In the last
    // row 99 is the largest number read, and 100 and 101 are taken, the latter by a folder in
    // upper case.
    for (const Case& c :
         {Case{{"dem.tif"}, "fac1"}, Case{{"fac3.aux", "fac12.aux"}, "fac13"},
          Case{{"fac12.aux", "fac12.xml", "fac13.aux"}, "fac14"}, Case{{"myfac7.txt"}, "fac8"},
          Case{{"Fac7.txt"}, "fac1"}, Case{{"fac1.txt", "fac10.txt", "fac2.txt"}, "fac11"},
          // Numbers above 99 are not read, but the proposal is still free.
          Case{{"fac1.tif", "fac2.tif", "fac100.tif"}, "fac3"},
          Case{{"fac99.tif", "fac100.tif", "FAC101/"}, "fac102"}}) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(utils.GetUniqueName("fac", FolderWith(c.entries)), c.expected);
    }
    // Checked before the call with the missing folder, which does show a message.
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(utils.GetUniqueName("fac", (Folder() / "missing").string()), "");
    // Stops here when there is no box, since the next line reads the first one.
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Error in GetUniqueName ");
}

TEST_F(Names, LayerNamesAndFileNamesAreNumberedFromOne)
{
    auto app = host::Application::Create();
    auto map = app->Document()->FocusMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(utils.GetUniqueLayerName("Watershed", *app), "Watershed1");
    // "Watershed" has no number and "Watersheds" no numeric rest, so 1 and 3 remain. The result is
    // 4, as the gap at 2 is not filled.
    for (const char* name : {"Watershed", "Watershed1", "Watershed3", "Watersheds"})
        map->AddLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, name));
    EXPECT_EQ(utils.GetUniqueLayerName("Watershed", *app), "Watershed4");

    // The second entry is a folder with a file's name; it still occupies run_2.txt.
    const std::string folder = FolderWith({"run_1.txt", "run_2.txt/"});
    // The slash at the end checks that the folder is accepted with a trailing separator.
    EXPECT_EQ(utils.GetUniqueFileName(folder + "/", "run_", ".txt"), "run_3.txt");
}

TEST_F(Names, AFreeFeatureClassNameIsNotADatasetOfTheWorkspace)
{
    auto geodatabase =
        gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "names"));
    gdb::Fields fields(
        {gdb::Field::MakeShape(platform::geometry::GeometryType::Point, false, false, nullptr)});
    geodatabase->CreateFeatureClass("ai1", fields);
    // A table in upper case blocks "ai2" for a feature class, so the next free name is ai3.
    geodatabase->CreateTable("AI2", gdb::Fields({gdb::Field::Make("V", gdb::FieldType::Integer)}));
    EXPECT_EQ(utils.GetUniqueFeatureClassName(geodatabase), "ai3");
    EXPECT_EQ(utils.GetUniqueFeatureClassName(geodatabase, "TempPoly"), "TempPoly1");
    auto shapes = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::ShapefileFolder, "shp"));
    EXPECT_EQ(utils.GetUniqueFeatureClassName(shapes), "ai1.shp");
    EXPECT_EQ(utils.GetUniqueFeatureClassName(nullptr), "");
}

TEST_F(Names, OutputFilesAreCheckedBeforeTheyAreCreated)
{
    // Reused by the calls below, which overwrite both.
    std::string dir, name;
    // A bare name has no folder, so the temporary one is filled in, and the type is accepted in
    // mixed case.
    EXPECT_TRUE(utils.CanCreateFile("streams", "Shapefile", dir, name));
    EXPECT_EQ(dir, Temp());
    EXPECT_EQ(name, "streams.shp");
    EXPECT_TRUE(utils.CanCreateFile("fdr", "GRID", dir, name));
    EXPECT_EQ(name, "fdr");
    EXPECT_FALSE(utils.CanCreateFile("tin1", "tin", dir, name));
    const std::string folder = FolderWith({"taken.shp"});
    // The name gets its extension before the check, which is why "taken" meets taken.shp.
    EXPECT_FALSE(utils.CanCreateFile(folder + "/taken", "shapefile", dir, name));
    // The missing folder is refused silently, so the list below holds two messages for three
    // refusals.
    EXPECT_FALSE(utils.CanCreateFile((Folder() / "nofolder" / "x").string(), "grid", dir, name));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "CanCreateFile does not support this format",
                  "Specified output file already exists, please choose a different one"}));
}

TEST_F(Names, AnOutputIsNamedInTheSaveDialog)
{
    const std::string folder = FolderWith({});
    ui().AnswerBrowse({folder}, -1, "catchments");
    // Values that differ from the answer show that both arguments are replaced.
    std::string name = "old", location = "/somewhere";
    EXPECT_TRUE(utils.BrowseForOutputName(name, location, 5));
    EXPECT_EQ(name, "catchments");
    EXPECT_EQ(location, folder);
    ui().AnswerBrowseCancel();
    EXPECT_FALSE(utils.BrowseForOutputName(name, location, 5));
    // The cancelled dialog left the earlier answer in place.
    EXPECT_EQ(name, "catchments");
}

TEST_F(Names, QualifiedNamesAreTakenApart)
{
    EXPECT_TRUE(utils.HasSameBaseName("DB.OWNER.STREAMS", "streams"));
    // Two different owners do not match, but a name without an owner matches a qualified one.
    EXPECT_FALSE(utils.HasSameBaseName("A.STREAMS", "B.STREAMS"));
    EXPECT_TRUE(utils.HasSameBaseName("A.STREAMS", "STREAMS"));
    // The base name has to be equal as a whole; ending in the same text is not enough.
    EXPECT_FALSE(utils.HasSameBaseName("ADJOINTCATCHMENT", "CATCHMENT"));
    // The starting value shows that an unqualified name clears the owner instead of leaving it.
    std::string owner = "kept";
    EXPECT_EQ(utils.GetDatasetBaseName("Catchment", ".", owner), "Catchment");
    EXPECT_EQ(owner, "");
    EXPECT_EQ(utils.GetDatasetBaseName("gis.hydro.Catchment", ".", owner), "Catchment");
    EXPECT_EQ(owner, "gis.hydro");
    EXPECT_EQ(utils.GetLastName("a.b.c"), "c");
    EXPECT_EQ(utils.GetLastName(""), "");
    EXPECT_EQ(utils.GetLayerBaseName("owner.layer"), "layer");
    EXPECT_EQ(utils.SplitFileName("C:\\data\\dem.tif"), "dem.tif");
    EXPECT_EQ(utils.SplitFileName("/data/"), "");
}

} // namespace
} // namespace framework
