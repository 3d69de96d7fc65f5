/*
 * Runs the clean-up methods on real files, rasters and workspaces and checks both the returned
 * counts and what is left on disk. Items are placed in the temporary folder with and without a
 * record, and in other folders, so that the record rule and the name rule are tested apart. Steps
 * within a test build on each other, as later counts depend on what earlier calls removed.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/Workspace.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/testkit/GeoTiff.h"

#include <fstream>
#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace raster = platform::raster;

// The helpers create an item in the temporary folder; "ours" decides whether it is also recorded,
// which is what makes it removable there.
class Cleanup : public testing_support::UtilsGenTest
{
  protected:
    fs::path TempFile(const std::string& name, bool ours)
    {
        const fs::path path = fs::path(Temp()) / name;
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before anything else happens.
        std::ofstream(path) << "x";
        if (ours)
            platform::sys::RegisterTemporary(path.string());
        return path;
    }
    fs::path TempGrid(const std::string& name, bool ours)
    {
        const fs::path path = fs::path(Temp()) / (name + ".tif");
        platform::testkit::WriteGeoTiff(path, SmallGrid());
        if (ours)
            platform::sys::RegisterTemporary(path.string());
        return path;
    }
};

TEST_F(Cleanup, TemporaryRastersGoOnlyWhenTheSystemMadeThem)
{
    const auto fill1 = TempGrid("fill1", true);
    const auto fillx = TempGrid("FILLX", true);
    const auto dem = TempGrid("dem", true);
    const auto foreign = TempGrid("fillother", false);
    // Three names contain "fill" in some case, but "fillother" has no record, so 2 go.
    EXPECT_EQ(utils.try2RemoveTempRasters(nullptr, "fill"), 2);
    EXPECT_FALSE(fs::exists(fill1));
    EXPECT_FALSE(fs::exists(fillx));
    EXPECT_TRUE(fs::exists(dem));
    EXPECT_TRUE(fs::exists(foreign));
    // Without a filter the record alone decides: "dem" is the one recorded raster left.
    EXPECT_EQ(utils.try2RemoveTempRasters(), 1);
    EXPECT_FALSE(fs::exists(dem));
    EXPECT_TRUE(fs::exists(foreign));
    // All three recorded rasters are deleted by now, and each deletion must have dropped its
    // record.
    EXPECT_EQ(platform::sys::RegisteredTemporaries().size(), 0u);
}

TEST_F(Cleanup, RastersOfAnotherFolderFollowTheFilter)
{
    fs::create_directories(Folder() / "scratch");
    for (const char* name : {"fill1", "dem"})
        platform::testkit::WriteGeoTiff(Folder() / "scratch" / (std::string(name) + ".tif"),
                                        SmallGrid());
    auto workspace = std::make_shared<raster::RasterWorkspace>(
        raster::RasterWorkspace::Open(Folder() / "scratch"));
    // Nothing is recorded here, yet "fill1" goes, because outside the temporary folder the filter
    // is enough.
    EXPECT_EQ(utils.try2RemoveTempRasters(&workspace, "FILL"), 1);
    EXPECT_TRUE(fs::exists(Folder() / "scratch" / "dem.tif"));
}

TEST_F(Cleanup, TemporaryFilesGoOnlyWhenTheSystemMadeThem)
{
    const auto shp = TempFile("inpnttemp.shp", true);
    const auto dbf = TempFile("inpnttemp.dbf", true);
    const auto other = TempFile("qm_log.txt", true);
    const auto foreign = TempFile("InPntTemp_notours.shp", false);
    // The filter also fits "InPntTemp_notours.shp", which stays for want of a record; "qm_log.txt"
    // is recorded but does not match.
    EXPECT_EQ(utils.try2RemoveTempFiles("", "InPntTemp"), 2);
    EXPECT_FALSE(fs::exists(shp));
    EXPECT_FALSE(fs::exists(dbf));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(foreign));
    // The star takes in every name, leaving "qm_log.txt" as the only recorded file to remove.
    EXPECT_EQ(utils.try2RemoveTempFiles("", "*"), 1);
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_EQ(utils.try2RemoveTempFiles((Folder() / "missing").string(), "*"), 0);

    // Elsewhere the filter decides, as for any folder the caller names.
    fs::create_directories(Folder() / "mine");
    std::ofstream(Folder() / "mine" / "a.txt") << "a";
    std::ofstream(Folder() / "mine" / "b.txt") << "b";
    std::vector<std::string> names;
    EXPECT_EQ(utils.getFileNames(names, (Folder() / "mine").string(), "a."), 1);
    EXPECT_EQ(names, (std::vector<std::string>{(Folder() / "mine" / "a.txt").string()}));
    EXPECT_EQ(utils.try2RemoveTempFiles((Folder() / "mine").string(), "*"), 2);
    EXPECT_TRUE(fs::is_empty(Folder() / "mine"));
    // The vector still holds "a.txt" from the earlier call, so this also shows that it is reset
    // when nothing is found.
    EXPECT_EQ(utils.getFileNames(names, (Folder() / "mine").string()), 0);
    EXPECT_EQ(names, (std::vector<std::string>{""}));
}

TEST_F(Cleanup, FeatureClassesAreRemovedByPrefixOutsideAndByRecordInsideTheTemporaryFolder)
{
    gdb::Fields fields(
        {gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon, false, false, nullptr)});
    auto geodatabase =
        gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "out"));
    geodatabase->CreateFeatureDataset("Hydro",
                                      platform::geometry::SpatialReference::FromEpsg(26915));
    geodatabase->CreateFeatureClass("TempPoly1", fields);
    geodatabase->CreateFeatureClass("temppoly2", fields, gdb::FeatureType::Simple, "Hydro");
    geodatabase->CreateFeatureClass("Streams", fields);
    // No prefix outside the temporary folder means that no class is selected.
    EXPECT_EQ(utils.try2RemoveTempFeatureClasses(geodatabase), 0);
    EXPECT_EQ(utils.try2RemoveTempFeatureClasses(geodatabase, "TempPoly", "Missing"), 0);
    // Naming the dataset confines the removal to "temppoly2"; "TempPoly1" matches the prefix but
    // lies outside "Hydro".
    EXPECT_EQ(utils.try2RemoveTempFeatureClasses(geodatabase, "TempPoly", "Hydro"), 1);
    EXPECT_TRUE(geodatabase->Exists("TempPoly1"));
    // Now the whole geodatabase is searched, and "TempPoly1" is the only match left.
    EXPECT_EQ(utils.try2RemoveTempFeatureClasses(geodatabase, "TempPoly"), 1);
    EXPECT_FALSE(geodatabase->Exists("TempPoly1"));
    EXPECT_TRUE(geodatabase->Exists("Streams"));

    auto temporary = gdb::Workspace::Open(Temp());
    temporary->CreateFeatureClass("StrPt1", fields);
    temporary->CreateFeatureClass("StrPt2", fields);
    // Only one of the two shapefiles is recorded. The plain string join relies on Temp() ending in
    // a separator.
    platform::sys::RegisterTemporary(Temp() + "StrPt1.shp");
    // Null workspace and no prefix: both classes match by name, and the record picks "StrPt1".
    EXPECT_EQ(utils.try2RemoveTempFeatureClasses(), 1);
    EXPECT_FALSE(fs::exists(fs::path(Temp()) / "StrPt1.shp"));
    EXPECT_TRUE(fs::exists(fs::path(Temp()) / "StrPt2.shp"));
    // A matching prefix does not replace the record, so "StrPt2" still stays.
    EXPECT_EQ(utils.try2RemoveTempFeatureClasses(nullptr, "StrPt"), 0);
}

} // namespace
} // namespace framework
