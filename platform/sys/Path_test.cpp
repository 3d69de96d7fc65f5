#include "platform/sys/Path.h"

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

} // namespace
} // namespace platform::sys
