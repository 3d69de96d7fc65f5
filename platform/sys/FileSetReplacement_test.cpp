#include "platform/com/Error.h"
#include "platform/sys/FileSetReplacement.h"
#include "platform/sys/ProcessIdentity.h"
#include "platform/sys/TestFolder.h"
#include "platform/testkit/Faults.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <sys/wait.h>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>;

class FileSetReplacementTest : public test::SysTest
{
  protected:
    void SetUp() override
    {
        SysTest::SetUp();
        MakeOldFiles();
        MakeNewVersions();
    }

    void MakeOldFiles() const
    {
        for (const char* name : {"a.shp", "a.shx", "a.dbf", "b.shp"})
            WriteFile(Folder() / name, std::string("old ") + name);
    }

    void MakeNewVersions() const
    {
        for (const char* name : {"a.shp", "a.shx", "a.dbf", "a.prj"})
            WriteFile(Made() / name, std::string("new ") + name);
    }

    fs::path Folder() const { return Root() / "shapes"; }
    fs::path Made() const { return Root() / "shapes" / ".made"; }

    // The files of the folder and what they hold (a link as where it leads), the folder of new
    // versions left out.
    Contents InFolder() const
    {
        Contents contents;
        for (const auto& entry : fs::directory_iterator(Folder())) {
            const std::string name = entry.path().filename().string();
            if (entry.path() == Made())
                continue;
            if (entry.is_symlink())
                contents[name] = "-> " + fs::read_symlink(entry.path()).string();
            else
                contents[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
        }
        return contents;
    }

    FileSetReplacement Replacement() const
    {
        return FileSetReplacement(Folder(), Made(), {"a.shp", "a.shx", "a.dbf", "a.prj"},
                                  {{"b.shp", *IdentityOf(Folder() / "b.shp")}},
                                  "The shapefile folder \"shapes\"");
    }

    // A name of a folder of old files as a process that no longer runs would have made it.
    static std::string OfADeadProcess(const std::string& suffix)
    {
        ProcessIdentity killed = ProcessIdentity::Current();
        killed.startTicks += 1;
        return ".qvold-" + killed.Tag() + "-" + suffix;
    }

    const Contents kOld{{"a.dbf", "old a.dbf"},
                        {"a.shp", "old a.shp"},
                        {"a.shx", "old a.shx"},
                        {"b.shp", "old b.shp"}};
    const Contents kNew{{"a.dbf", "new a.dbf"},
                        {"a.prj", "new a.prj"},
                        {"a.shp", "new a.shp"},
                        {"a.shx", "new a.shx"}};
};

std::string MessageOf(FileSetReplacement& replacement)
{
    try {
        replacement.Commit();
    } catch (const platform::Error& e) {
        return e.Description();
    }
    return {};
}

TEST_F(FileSetReplacementTest, TheSetGoesInPlaceWholeOrNotAtAll)
{
    {
        auto replacement = Replacement();
        replacement.Commit();
        EXPECT_EQ(InFolder().at("a.prj"), "new a.prj");
        replacement.Revoke();
        EXPECT_EQ(InFolder(), kOld);
    }
    // A new file that does not reach the disk, or a rename refused: the old set stays.
    const std::pair<const char*, const char*> faults[] = {
        {"rename@a.dbf:1=EIO", "The shapefile folder \"shapes\": the file \"a.dbf\" cannot be put "
                               "in place (Input/output error)."},
        {"fsync@a.dbf:1=ENOSPC", "The shapefile folder \"shapes\": the file \"a.dbf\" cannot be "
                                 "written to the disk (No space left on device)."},
    };
    for (const auto& [rule, expected] : faults) {
        SCOPED_TRACE(rule);
        MakeNewVersions();
        platform::testkit::InjectedFaults injected(rule);
        auto replacement = Replacement();
        EXPECT_EQ(MessageOf(replacement), expected);
        EXPECT_EQ(InFolder(), kOld);
    }
    MakeNewVersions();
    auto replacement = Replacement();
    replacement.Commit();
    replacement.Settle();
    EXPECT_EQ(InFolder(), kNew);
}

TEST_F(FileSetReplacementTest, ANameThatAnotherProgramSavedAgainIsNotRemoved)
{
    auto replacement = Replacement();
    // b.shp saved anew after the caller knew it: the file there now is not the one that goes.
    fs::remove(Folder() / "b.shp");
    WriteFile(Folder() / "b.shp", "saved by another program");
    replacement.Commit();
    replacement.Settle();
    Contents expected = kNew;
    expected["b.shp"] = "saved by another program";
    EXPECT_EQ(InFolder(), expected);
}

// A child process commits the set and is killed before its nth rename (the four files, then the
// record saying the last went), or ends after the commit without settling (0). The next
// recovery takes back every replacement killed halfway and keeps the one whose renames all went.
TEST_F(FileSetReplacementTest, AReplacementKilledAtAnyRenameIsTakenBackAndOneKilledLaterIsKept)
{
    for (int killAt = 0; killAt <= 5; ++killAt) {
        SCOPED_TRACE(killAt);
        for (const auto& entry : fs::directory_iterator(Folder()))
            if (entry.path() != Made())
                fs::remove_all(entry.path());
        MakeOldFiles();
        MakeNewVersions();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (killAt > 0)
                ::setenv("QV_FAULTS", ("rename:" + std::to_string(killAt) + "=kill").c_str(), 1);
            try {
                auto replacement = Replacement();
                replacement.Commit();
                std::_Exit(0);
            } catch (...) {
                std::_Exit(3);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (killAt > 0)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::size_t entries = InFolder().size();
        EXPECT_EQ(FileSetReplacement::RecoverAbandoned(Folder()), 1);
        EXPECT_EQ(InFolder(), killAt == 0 ? kNew : kOld) << entries << " entries before";
        EXPECT_EQ(FileSetReplacement::RecoverAbandoned(Folder()), 0);
    }
}

TEST_F(FileSetReplacementTest, RecoveryTakesNoLinkAndNoFolderWithoutItsRecord)
{
    // What looks like a dead process's folder of old files but is a link to another folder, or
    // a real folder that holds no record of a replacement: neither is followed, emptied or
    // moved over the user's files.
    WriteFile(Root() / "elsewhere" / "a.shp", "planted a.shp");
    const std::string link = OfADeadProcess("Ab12Cd");
    fs::create_directory_symlink(Root() / "elsewhere", Folder() / link);
    const std::string unrecorded = OfADeadProcess("Xy34Zw");
    WriteFile(Folder() / unrecorded / "b.shp", "planted b.shp");
    EXPECT_FALSE(FileSetReplacement::HasAbandoned(Folder()));
    EXPECT_EQ(FileSetReplacement::RecoverAbandoned(Folder()), 0);
    Contents expected = kOld;
    expected[link] = "-> " + (Root() / "elsewhere").string();
    expected[unrecorded] = "<folder>";
    EXPECT_EQ(InFolder(), expected);
    EXPECT_EQ(ReadFile(Root() / "elsewhere" / "a.shp"), "planted a.shp");
    EXPECT_EQ(ReadFile(Folder() / unrecorded / "b.shp"), "planted b.shp");
}

} // namespace
} // namespace platform::sys
