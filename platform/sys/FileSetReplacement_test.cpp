#include "platform/com/Error.h"
#include "platform/sys/FileSetReplacement.h"
#include "platform/sys/ProcessIdentity.h"
#include "platform/sys/TestFolder.h"
#include "platform/testkit/Faults.h"

#include <map>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

class FileSetReplacementTest : public test::SysTest
{
  protected:
    void SetUp() override
    {
        SysTest::SetUp();
        for (const char* name : {"a.shp", "a.shx", "a.dbf", "b.shp"})
            WriteFile(Folder() / name, std::string("old ") + name);
        MakeNewVersions();
    }

    void MakeNewVersions() const
    {
        for (const char* name : {"a.shp", "a.shx", "a.dbf", "a.prj"})
            WriteFile(Made() / name, std::string("new ") + name);
    }

    fs::path Folder() const { return Root() / "shapes"; }
    fs::path Made() const { return Root() / "shapes" / ".made"; }

    // The files of the folder and what they hold, the folder of new versions left out.
    std::map<std::string, std::string> Contents() const
    {
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::directory_iterator(Folder()))
            if (entry.path() != Made())
                contents[entry.path().filename().string()] =
                    entry.is_directory() ? "<folder>" : ReadFile(entry.path());
        return contents;
    }

    FileSetReplacement Replacement() const
    {
        return FileSetReplacement(Folder(), Made(), {"a.shp", "a.shx", "a.dbf", "a.prj"}, {"b.shp"},
                                  "The shapefile folder \"shapes\"");
    }

    const std::map<std::string, std::string> kOld{{"a.dbf", "old a.dbf"},
                                                  {"a.shp", "old a.shp"},
                                                  {"a.shx", "old a.shx"},
                                                  {"b.shp", "old b.shp"}};
};

TEST_F(FileSetReplacementTest, TheSetGoesInPlaceWholeOrNotAtAll)
{
    {
        auto replacement = Replacement();
        replacement.Commit();
        EXPECT_EQ(Contents().at("a.prj"), "new a.prj");
        replacement.Revoke();
        EXPECT_EQ(Contents(), kOld);
    }
    MakeNewVersions();
    {
        platform::testkit::InjectedFaults faults("rename@a.dbf:1=EIO");
        auto replacement = Replacement();
        std::string message;
        try {
            replacement.Commit();
        } catch (const platform::Error& e) {
            message = e.Description();
        }
        EXPECT_EQ(message, "The shapefile folder \"shapes\": the file \"a.dbf\" cannot be put in "
                           "place (Input/output error).");
        EXPECT_EQ(Contents(), kOld);
    }
    MakeNewVersions();
    auto replacement = Replacement();
    replacement.Commit();
    replacement.Settle();
    EXPECT_EQ(Contents(), (std::map<std::string, std::string>{{"a.dbf", "new a.dbf"},
                                                              {"a.prj", "new a.prj"},
                                                              {"a.shp", "new a.shp"},
                                                              {"a.shx", "new a.shx"}}));
}

TEST_F(FileSetReplacementTest, TheOldFilesOfAKilledReplacementArePutBack)
{
    ProcessIdentity killed = ProcessIdentity::Current();
    killed.startTicks += 1;
    // Killed after a.shp and b.shp went: the old ones wait in its folder of old files.
    const fs::path old = Folder() / (".qvold-" + killed.Tag() + "-Ab12Cd");
    fs::create_directories(old);
    fs::rename(Folder() / "a.shp", old / "a.shp");
    WriteFile(Folder() / "a.shp", "new a.shp");
    fs::rename(Folder() / "b.shp", old / "b.shp");
    EXPECT_EQ(FileSetReplacement::RestoreAbandoned(Folder()), 1);
    EXPECT_EQ(Contents(), kOld);
}

} // namespace
} // namespace platform::sys
