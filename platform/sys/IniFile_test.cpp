/*
 * Drives the profile functions, and IniFile directly in one case, against real files under Root().
 * Reading is checked with a single text that packs many rules together, writing by comparing the
 * complete file afterwards. The remaining tests make a write fail, through bad names, a folder in
 * the way or missing permissions, and check that what was there before is still there.
 */
#include "platform/com/Error.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/TestFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

class IniFileTest : public test::SysTest
{
  protected:
    // The file gets a folder of its own, so that counting the folder's entries reveals any
    // temporary file left by Save.
    fs::path File() const { return Root() / "conf" / "tools.ini"; }
};

TEST_F(IniFileTest, ReadsValuesAsTheProfileFunctionsDo)
{
    // Most lines stand for one rule: a key ahead of any section, blanks around key and value, both
    // kinds of quotes, a quote left open, an empty value, numbers with a tail, a repeated key, and
    // a second "[general]" that differs in case alone.
    WriteFile(File(), "top=ignored\r\n"
                      "; a comment\r\n"
                      "[General]\r\n"
                      "  Output Folder =  /data/out  \r\n"
                      "Quoted=\"  spaced  \"\r\n"
                      "Single='x'\r\n"
                      "Half=\"open\r\n"
                      "Empty=\r\n"
                      "count=42abc\r\n"
                      "neg=-7\r\n"
                      "word=abc\r\n"
                      "output folder=second wins not\r\n"
                      "[ Other ]\r\n"
                      "key=other\r\n"
                      "[general]\r\n"
                      "late=duplicate section\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"General", "Output Folder", "/data/out"},
        {"GENERAL", "output folder", "/data/out"},
        {"General", "Quoted", "  spaced  "},
        {"General", "Single", "x"},
        {"General", "Half", "\"open"},
        {"General", "Empty", ""},
        {"other", "KEY", "other"},
        {"General", "late", "default"}, // only the first of duplicate sections counts
        {"General", "top", "default"},
        {"General", "missing", "default"},
        {"Missing", "key", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // The default ends in two blanks and the rows expect "default" without them. An empty
        // value is still a value: "Empty" gives "" and not the default.
        EXPECT_EQ(ReadProfileString(File(), c.section, c.key, "default  "), c.expected);
    }
    EXPECT_EQ(ReadProfileString(Root() / "absent.ini", "General", "key", "d"), "d");
    // A buffer of 6 leaves room for 5 bytes, which gives "/data". The next check shows that a
    // default is cut in the same way.
    EXPECT_EQ(ReadProfileString(File(), "General", "Output Folder", "", 6), "/data");
    EXPECT_EQ(ReadProfileString(File(), "General", "missing", "defaults", 5), "defa");
    // The default is the bytes d, C3 A9, j, C3 A0. Size 4 keeps 3 bytes and ends cleanly before
    // "j"; size 3 would keep 2 and split C3 A9, so just "d" remains.
    EXPECT_EQ(ReadProfileString(File(), "General", "missing", "d\xc3\xa9j\xc3\xa0", 4),
              "d\xc3\xa9");
    EXPECT_EQ(ReadProfileString(File(), "General", "missing", "d\xc3\xa9j\xc3\xa0", 3), "d");
    // Reading stops at the first character after the digits, so "42abc" counts as 42, while "word"
    // has no digit and gives 0 rather than the default.
    EXPECT_EQ(ReadProfileInt(File(), "General", "count", 5), 42);
    EXPECT_EQ(ReadProfileInt(File(), "General", "neg", 5), -7);
    EXPECT_EQ(ReadProfileInt(File(), "General", "word", 5), 0);
    EXPECT_EQ(ReadProfileInt(File(), "General", "nothing", 5), 5);
    EXPECT_EQ(ProfileSectionNames(File()), (std::vector<std::string>{"General", "Other"}));
    // "output folder" repeats the first key in another case and is left out; "late" belongs to the
    // second section of that name and is not listed either.
    EXPECT_EQ(ProfileKeyNames(File(), "general"),
              (std::vector<std::string>{"Output Folder", "Quoted", "Single", "Half", "Empty",
                                        "count", "neg", "word"}));
    EXPECT_TRUE(ProfileKeyNames(File(), "Missing").empty());
}

TEST_F(IniFileTest, WritesKeepTheRestOfTheFile)
{
    WriteFile(File(), "; settings of the tools\n"
                      "[General]\n"
                      "a=1\n"
                      "\n"
                      "[Paths]\n"
                      "dem=/data/dem.tif\n");
    ::chmod(File().c_str(), 0640);

    // Three kinds of change: an existing key is replaced in place and takes the new spelling "A",
    // a new key goes above the blank line that ends its section, and a new section goes to the end
    // of the file.
    WriteProfileString(File(), "general", "A", "one");
    WriteProfileString(File(), "General", "b", "2");
    WriteProfileString(File(), "New", "key", "value");
    EXPECT_EQ(ReadFile(File()), "; settings of the tools\n"
                                "[General]\n"
                                "A=one\n"
                                "b=2\n"
                                "\n"
                                "[Paths]\n"
                                "dem=/data/dem.tif\n"
                                "[New]\n"
                                "key=value\n");
    struct stat info {
    };
    ::stat(File().c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Case differs from the file in both names. The last of the three deletions finds nothing and
    // must leave the text as it is.
    DeleteProfileKey(File(), "GENERAL", "a");
    DeleteProfileSection(File(), "paths");
    DeleteProfileKey(File(), "Missing", "a");
    EXPECT_EQ(ReadFile(File()), "; settings of the tools\n"
                                "[General]\n"
                                "b=2\n"
                                "\n"
                                "[New]\n"
                                "key=value\n");
    // Only the file itself is left in the folder: the temporary copies were renamed into place.
    EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), {}), 1);

    // Neither folder exists yet, so this also covers the creation of parent folders.
    const fs::path fresh = Root() / "new" / "deep" / "fresh.ini";
    WriteProfileString(fresh, "S", "k", "v");
    EXPECT_EQ(ReadFile(fresh), "[S]\nk=v\n");
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldChangeTheFileStructure)
{
    WriteFile(File(), "[General]\nkeep=1\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* description;
    };
    // Each row would be read back as something else if it were written. The last value, for
    // instance, would put a new section header on a line of its own.
    const Case cases[] = {
        {"", "k", "v", "\"\" cannot be the name of a section."},
        {"a]b", "k", "v", "\"a]b\" cannot be the name of a section."},
        {"a\nb", "k", "v", "\"a\nb\" cannot be the name of a section."},
        {"S", "", "v", "\"\" cannot be the name of a key."},
        {"S", "k=x", "v", "\"k=x\" cannot be the name of a key."},
        {"S", "[k]", "v", "\"[k]\" cannot be the name of a key."},
        {"S", ";k", "v", "\";k\" cannot be the name of a key."},
        {"S", "k", "v\n[Injected]", "The value of \"k\" cannot hold a line break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            WriteProfileString(File(), c.section, c.key, c.value);
            // Without this, a call that did not throw would pass unnoticed.
            ADD_FAILURE() << "written";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), platform::errors::kInvalidArgument);
            EXPECT_EQ(e.Description(), c.description);
        }
    }
    EXPECT_EQ(ReadFile(File()), "[General]\nkeep=1\n");
}

TEST_F(IniFileTest, AFailedSaveLeavesWhatWasThere)
{
    // Nothing can replace a folder that has files in it.
    WriteFile(File() / "inside.txt", "kept");
    // Starts empty instead of loading, as the path is a folder here. The failure is meant to come
    // from the rename, after the temporary file has been written.
    IniFile ini;
    ini.Set("General", "keep", "2");
    EXPECT_THROW(ini.Save(File()), platform::Error);
    EXPECT_EQ(ReadFile(File() / "inside.txt"), "kept");
    // The one entry is the folder "tools.ini" itself, so the temporary file was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), {}), 1);
}

TEST_F(IniFileTest, AFailedSaveLeavesTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    WriteFile(File(), "[General]\nkeep=1\n");
    // Read and execute permission still let the old file be loaded, but without write permission
    // no temporary file can be created beside it.
    fs::permissions(File().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteProfileString(File(), "General", "keep", "2"), platform::Error);
    // Write permission comes back so that the folder's contents can be deleted later.
    fs::permissions(File().parent_path(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(File()), "[General]\nkeep=1\n");
}

} // namespace
} // namespace platform::sys
