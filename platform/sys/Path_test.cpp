/*
 * Tables of inputs check the text rules, then a real folder tree with a symbolic link checks
 * containment on disk.
 */
#include "platform/sys/Path.h"
#include "platform/sys/TestFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace platform::sys
{
namespace
{

TEST(Path, BackslashesBecomeSlashesAndRunsCollapse)
{
    struct Case {
        const char* input;
        const char* normalized;
        const char* withSeparator;
    };
    // In the third row the input already ends in a separator once normalized, so both results are
    // equal; the empty row shows that no "/" is added to nothing, which would turn it into the
    // root.
    const Case cases[] = {
        {"", "", ""},
        {"C:\\data\\dem", "C:/data/dem", "C:/data/dem/"},
        {"/data//out\\\\grids\\", "/data/out/grids/", "/data/out/grids/"},
        {"relative\\name.shp", "relative/name.shp", "relative/name.shp/"},
        {"/", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(NormalizePath(c.input), c.normalized);
        EXPECT_EQ(WithTrailingSeparator(c.input), c.withSeparator);
    }
}

using PathTest = test::SysTest;

TEST_F(PathTest, OnlyPlainComponentsStayInsideTheirFolder)
{
    struct Case {
        std::string name;
        bool plain;
    };
    // The explicit length 3 keeps the zero byte and what follows it in the name. "..." passes
    // because only the exact names "." and ".." are special.
    const Case cases[] = {
        {"HUC12", true},      {"unit 7.b", true},
        {"", false},          {".", false},
        {"..", false},        {"../etc", false},
        {"a/b", false},       {"C:\\units", false},
        {"/abs", false},      {std::string("a\0b", 3), false},
        {"tab\tname", false}, {"...", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPlainPathComponent(c.name), c.plain);
    }

    const auto data = Root() / "data";
    std::filesystem::create_directories(data / "unit");
    std::filesystem::create_directories(Root() / "elsewhere");
    std::filesystem::create_directory_symlink(Root() / "elsewhere", data / "link");
    EXPECT_TRUE(LiesInside(data / "unit" / "unit.gpkg", data));
    // Neither "missing" nor "x" exists, so the answer rests on the existing part of the path plus
    // the rest as written.
    EXPECT_TRUE(LiesInside(data / "missing" / "x", data));
    EXPECT_TRUE(LiesInside(data, data));
    EXPECT_FALSE(LiesInside(data / ".." / "elsewhere", data));
    // The text of this path starts with the folder, but the link resolves to "elsewhere", which
    // lies beside it.
    EXPECT_FALSE(LiesInside(data / "link" / "unit.gpkg", data));
    EXPECT_FALSE(LiesInside(Root(), data));
}

} // namespace
} // namespace platform::sys
