/*
 * Checks the folder and file functions against real entries made under the fixture's Root(). Where
 * one function has many inputs, a table of cases is looped over and SCOPED_TRACE names the current
 * row, so that a mismatch tells where it came from. Refusals are compared by their message text,
 * which Description takes out of the thrown platform::Error. Within a test, later steps build on
 * the files that earlier steps made or left behind, so their order matters.
 */
#include "platform/com/Error.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/TestFolder.h"

#include <ctime>
#include <functional>
#include <utime.h>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

class FileSystem : public test::SysTest
{
  protected:
    // Gives "no error" when the action returns normally, so a call that should have failed shows
    // up as a text mismatch. Exceptions of other types are not caught here and fail the test by
    // themselves.
    static std::string Description(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const platform::Error& e) {
            return e.Description();
        }
        return "no error";
    }
};

TEST_F(FileSystem, ListingFollowsTheAttributeMask)
{
    const fs::path folder = Root() / "list";
    WriteFile(folder / "b.shp", "");
    WriteFile(folder / "A.TXT", "");
    WriteFile(folder / ".hidden", "");
    fs::create_directories(folder / "grids");
    fs::create_directories(folder / ".cache");
    // The link's target does not exist. Such an entry is expected with kSystem alone, and the "*"
    // rows without that bit must leave it out.
    fs::create_symlink(folder / "missing", folder / "dangling");
    WriteFile(folder / "locked.dbf", "");
    // Replaces the whole mode, leaving no write permission; this is what the rows expect to be
    // reported as kReadOnly.
    fs::permissions(folder / "locked.dbf", fs::perms::owner_read);

    using namespace attributes;
    struct Case {
        int mask;
        const char* pattern;
        std::vector<FolderEntry> expected;
    };
    // The mask adds kinds of entries and does not filter plain files out: kFolder with "*.shp"
    // still lists "b.shp". An entry needs each of its special bits in the mask, so ".cache" is
    // absent under kHidden and appears under kHidden | kFolder. The exception is kReadOnly, which
    // is reported without being asked for. Patterns ignore case, and since whole vectors are
    // compared, the order of the entries counts too.
    const Case cases[] = {
        {kNormal, "*", {{"A.TXT", 0}, {"b.shp", 0}, {"locked.dbf", kReadOnly}}},
        {kFolder, "*.shp", {{"b.shp", 0}}},
        {kFolder, "*s", {{"grids", kFolder}}},
        {kHidden,
         "*",
         {{".hidden", kHidden}, {"A.TXT", 0}, {"b.shp", 0}, {"locked.dbf", kReadOnly}}},
        {kHidden | kFolder,
         "*",
         {{".cache", kHidden | kFolder},
          {".hidden", kHidden},
          {"A.TXT", 0},
          {"b.shp", 0},
          {"grids", kFolder},
          {"locked.dbf", kReadOnly}}},
        {kSystem, "*.??*", {{"A.TXT", 0}, {"b.shp", 0}, {"locked.dbf", kReadOnly}}},
        {kSystem, "d*", {{"dangling", kSystem}}},
        {kNormal, "*.*", {{"A.TXT", 0}, {"b.shp", 0}, {"locked.dbf", kReadOnly}}},
        {kNormal, "*.SHP", {{"b.shp", 0}}},
        {kFolder, "g?ids", {{"grids", kFolder}}},
        {kNormal, "a*t", {{"A.TXT", 0}}},
        {kNormal, "*.prj", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " " << c.pattern);
        EXPECT_EQ(ListFolder(folder.string(), c.mask, c.pattern), c.expected);
    }
    // A separator at the end of the path must not hide the folder.
    EXPECT_EQ(FileAttributes((folder / "grids").string() + "/"), kFolder);
    EXPECT_EQ(FileAttributes((folder / "locked.dbf").string()), kReadOnly);
    EXPECT_EQ(FileAttributes((folder / ".cache").string()), kHidden | kFolder);
    EXPECT_EQ(Description([&] { FileAttributes((Root() / "nowhere").string()); }),
              "The file \"" + (Root() / "nowhere").string() + "\" does not exist.");
    EXPECT_EQ(Description([&] { ListFolder((Root() / "nowhere").string()); }),
              "The folder \"" + (Root() / "nowhere").string() + "\" does not exist.");
}

TEST_F(FileSystem, CreatesDeletesAndRemoves)
{
    const std::string base = (Root() / "work").string();
    // Backslashes count as separators, and the missing folders in between are made as well.
    CreateFolder(base + "\\a\\b\\c");
    EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
    // The last part is taken as a file name, so "x/y" is made and "out.shp" is not.
    CreateParentFolders(base + "/x/y/out.shp");
    EXPECT_TRUE(fs::is_directory(base + "/x/y"));
    EXPECT_FALSE(fs::exists(base + "/x/y/out.shp"));

    WriteFile(base + "/file.txt", "12345");
    // "file.txt" is a plain file, so nothing can be made beneath it. Calling rfind with position 0
    // tests for a prefix: it gives 0 when the message begins with the text, and the system's own
    // reason after it stays unchecked.
    EXPECT_EQ(Description([&] {
                  CreateFolder(base + "/file.txt/sub");
              }).rfind("The folder \"" + base + "/file.txt/sub\" cannot be created: ", 0),
              0u);
    EXPECT_EQ(FileLength(base + "/file.txt"), 5);
    EXPECT_TRUE(PathExists(base + "\\file.txt"));
    EXPECT_TRUE(PathExists(base + "/a"));

    WriteFile(base + "/other.txt", "");
    // The pattern would match both "file.txt" and "other.txt"; the call must refuse it rather than
    // delete either.
    EXPECT_EQ(Description([&] { DeleteFile(base + "/*.txt"); }),
              "The file \"" + base +
                  "/*.txt\" is not deleted: a name with wildcards names no "
                  "single file.");
    EXPECT_TRUE(fs::exists(base + "/other.txt"));
    EXPECT_EQ(Description([&] { DeleteFile(base + "/a"); }),
              "The file \"" + base + "/a\" is not deleted: it is a folder.");
    EXPECT_EQ(Description([&] { DeleteFile(base + "/gone.txt"); }),
              "The file \"" + base + "/gone.txt\" does not exist.");
    DeleteFile(base + "/other.txt");
    EXPECT_FALSE(fs::exists(base + "/other.txt"));

    // "b" still holds "c", and RemoveFolder does not descend, so it fails here. Removing the empty
    // "c" itself then works.
    EXPECT_EQ(Description([&] {
                  RemoveFolder(base + "/a/b");
              }).rfind("The folder \"" + base + "/a/b\" cannot be removed: ", 0),
              0u);
    RemoveFolder(base + "/a/b/c");
    EXPECT_FALSE(fs::exists(base + "/a/b/c"));
    EXPECT_EQ(Description([&] { FileLength(base + "/a"); }),
              "The file \"" + base + "/a\" has no length: it is a folder.");
}

TEST_F(FileSystem, RemoveTreeRefusesWhatItDoesNotOwn)
{
    const fs::path owned = Root() / "tmp" / "owned";
    WriteFile(owned / "run1" / "grid" / "data.bin", "x");
    WriteFile(Root() / "home" / "precious.txt", "keep");
    // Two links lead to the home folder. This one lies inside the tree removed below and must go
    // without its target being touched; "escape" serves as a path that looks owned but resolves to
    // a place outside.
    fs::create_directory_symlink(Root() / "home", owned / "run1" / "linkToHome");
    fs::create_directory_symlink(Root() / "home", owned / "escape");
    const std::string home = (Root() / "home").string();

    struct Case {
        std::string path;
        std::string root;
        std::string description;
    };
    // The first five rows fail on the form of the path or on the owned folder itself, the last
    // three on where the path leads. "escape/precious.txt" begins with the owned path but passes
    // through a link, "owned/../other" climbs out, and "ownedness" merely shares the leading
    // letters of "owned", so a plain text prefix test would wrongly accept it.
    const Case cases[] = {
        {"relative/run1", owned.string(),
         "The folder \"relative/run1\" is not removed: it is not an absolute path."},
        {(owned / "run1").string(), "owned",
         "The owned folder \"owned\" is not removed: it is not an absolute path."},
        {"/", "/", "The owned folder \"/\" is not removed: it is the root folder."},
        {home, home,
         "The owned folder \"" + home + "\" is not removed: it is the home folder or contains it."},
        {Root().string(), Root().string(),
         "The owned folder \"" + Root().string() +
             "\" is not removed: it is the home folder or contains it."},
        {(owned / "escape" / "precious.txt").string(), owned.string(),
         "The folder \"" + (owned / "escape" / "precious.txt").string() +
             "\" is not removed: it lies outside \"" + owned.string() + "\"."},
        {(owned / ".." / "other").string(), owned.string(),
         "The folder \"" + (owned / ".." / "other").string() +
             "\" is not removed: it lies outside \"" + owned.string() + "\"."},
        {(Root() / "tmp" / "ownedness").string(), owned.string(),
         "The folder \"" + (Root() / "tmp" / "ownedness").string() +
             "\" is not removed: it lies outside \"" + owned.string() + "\"."},
    };
    // Kept to show at the end that neither the refusals nor the removal moved the process to
    // another folder.
    const std::string cwd = CurrentFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Description([&] { RemoveTree(c.path, c.root); }), c.description);
    }

    // The count covers "run1", "grid", "data.bin" and the link "linkToHome", which makes 4.
    // Trailing separators of either kind are accepted on both arguments.
    EXPECT_EQ(RemoveTree((owned / "run1").string() + "\\", owned.string() + "/"), 4u);
    EXPECT_FALSE(fs::exists(owned / "run1"));
    EXPECT_EQ(ReadFile(Root() / "home" / "precious.txt"), "keep"); // the link was not followed
    // Removing a tree that is already gone is not an error and counts 0.
    EXPECT_EQ(RemoveTree((owned / "run1").string(), owned.string()), 0u);
    EXPECT_EQ(CurrentFolder(), cwd);
}

TEST_F(FileSystem, ModificationTimeIsLocalTime)
{
    const fs::path file = Root() / "stamp.txt";
    WriteFile(file, "");
    std::tm parts{};
    parts.tm_year = 2024 - 1900;
    // Months count from 0 in std::tm, so 6 is July, which CivilDateTime below writes as 7.
    parts.tm_mon = 6;
    parts.tm_mday = 15;
    parts.tm_hour = 13;
    parts.tm_min = 45;
    parts.tm_sec = 30;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    parts.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&parts);
    const utimbuf times{stamp, stamp};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    EXPECT_EQ(com::ToCivil(FileDateTime(file.string())),
              (com::CivilDateTime{2024, 7, 15, 13, 45, 30}));
    EXPECT_EQ(Description([&] { FileDateTime((Root() / "gone").string()); }),
              "The file \"" + (Root() / "gone").string() + "\" does not exist.");
}

TEST_F(FileSystem, CurrentFolderCanBeSetAndRead)
{
    const std::string previous = CurrentFolder();
    // The current folder is reported with links resolved, so the expected path must be canonical
    // for the comparison to hold when Root() is reached through a link.
    const fs::path target = fs::canonical(Root());
    SetCurrentFolder(target.string() + "/");
    const std::string now = CurrentFolder();
    // The current folder belongs to the whole process, so it is put back before the results are
    // compared.
    SetCurrentFolder(previous);
    EXPECT_EQ(now, target.string());
    EXPECT_EQ(Description([&] { SetCurrentFolder((Root() / "nowhere").string()); }),
              "The current folder cannot be set to \"" + (Root() / "nowhere").string() +
                  "\": No such file or directory.");
    // A failed change must leave the current folder as it was.
    EXPECT_EQ(CurrentFolder(), previous);
}

} // namespace
} // namespace platform::sys
