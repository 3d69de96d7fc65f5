/*
 * Checks which paths the temporary record accepts and what a clean-up deletes. The fixture points
 * the temporary root into a fresh folder, so the files written here stand apart from the user's
 * own. The clean-up test runs in stages on one record: what an earlier call leaves recorded is
 * what a later call is expected to find.
 */
#include "platform/com/Error.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/sys/TestFolder.h"

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

using TemporaryFiles = test::SysTest;

TEST_F(TemporaryFiles, OnlyPathsInsideTheTemporaryFolderAreRecorded)
{
    const std::string temp = TempPath();
    // Four ways to be outside: another folder, the temporary folder itself, a relative path, and a
    // path that begins with the folder's text but climbs out through "..".
    for (const std::string& path : {(Root() / "home" / "dem.tif").string(), temp,
                                    std::string("relative.tif"), temp + "../outside.tif"}) {
        SCOPED_TRACE(path);
        try {
            RegisterTemporary(path);
            // Reached only if the call above did not throw.
            ADD_FAILURE() << "recorded";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(), "\"" + path +
                                           "\" is not recorded as a temporary: it does not lie in "
                                           "the temporary folder \"" +
                                           temp + "\".");
        }
    }
    RegisterTemporary(temp + "grd00");
    RegisterTemporary(temp + "grd00/"); // the same path again
    // The backslash counts as a separator, so this is expected back as "sub/StrPt1.shp".
    RegisterTemporary(temp + "sub\\StrPt1.shp");
    EXPECT_EQ(RegisteredTemporaries(),
              (std::vector<fs::path>{temp + "grd00", temp + "sub/StrPt1.shp"}));
    ForgetTemporary(temp + "grd00");
    EXPECT_EQ(RegisteredTemporaries(), (std::vector<fs::path>{temp + "sub/StrPt1.shp"}));
}

TEST_F(TemporaryFiles, CleanUpRemovesOnlyWhatThisProcessRecorded)
{
    const fs::path temp = TempPath();
    WriteFile(temp / "qmTemp1.dbf", "ours");
    WriteFile(temp / "grd00" / "hdr.adf", "ours");
    // Matches the filter "QM" used below but is not registered, so it must survive every clean-up.
    WriteFile(temp / "qmOther.dbf", "someone else's");
    WriteFile(temp / "InPntTemp1.shp", "ours, but not matching");
    RegisterTemporary((temp / "qmTemp1.dbf").string());
    RegisterTemporary((temp / "grd00").string());
    RegisterTemporary((temp / "InPntTemp1.shp").string());
    // No such file is written: a temporary that no longer exists counts as removed, not as failed.
    RegisterTemporary((temp / "QMgone.dbf").string()); // already removed by its maker

    CleanupReport report = RemoveTemporaries("QM");
    // The upper-case filter finds "qmTemp1.dbf" as well as "QMgone.dbf", and the report keeps the
    // order of registration.
    EXPECT_EQ(report.removed, (std::vector<fs::path>{temp / "qmTemp1.dbf", temp / "QMgone.dbf"}));
    EXPECT_TRUE(report.failed.empty());
    EXPECT_FALSE(fs::exists(temp / "qmTemp1.dbf"));
    EXPECT_TRUE(fs::exists(temp / "qmOther.dbf"));
    EXPECT_TRUE(fs::exists(temp / "grd00"));

    // A remover that fails keeps its temporary recorded.
    report = RemoveTemporaries("grd", [](const fs::path& path) {
        throw platform::Error(platform::errors::kIo, "test", "locked: " + path.string());
    });
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_EQ(report.failed[0].second, "locked: " + (temp / "grd00").string());

    // No filter and no remover: "grd00" is still recorded after the failure above, and the default
    // removal now takes the folder with the file in it.
    report = RemoveTemporaries();
    EXPECT_EQ(report.removed, (std::vector<fs::path>{temp / "grd00", temp / "InPntTemp1.shp"}));
    EXPECT_FALSE(fs::exists(temp / "grd00"));
    EXPECT_TRUE(fs::exists(temp / "qmOther.dbf"));
    EXPECT_TRUE(RegisteredTemporaries().empty());
}

} // namespace
} // namespace platform::sys
