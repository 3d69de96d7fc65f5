#include "platform/sys/FileCopy.h"
#include "platform/sys/TestFolder.h"
#include "platform/testkit/Faults.h"

#include <cerrno>

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

class FileCopyTest : public test::SysTest
{
};

TEST_F(FileCopyTest, ACopyKeepsTheBytesAndRefusesANameThatIsThere)
{
    const std::string bytes(300000, 'b');
    WriteFile(Root() / "a.shp", bytes);
    EXPECT_FALSE(CopyFileAnew(Root() / "a.shp", Root() / "copy.shp"));
    EXPECT_EQ(ReadFile(Root() / "copy.shp"), bytes);
    // A link in the target's place is neither followed nor written.
    fs::create_symlink(Root() / "elsewhere.shp", Root() / "link.shp");
    EXPECT_EQ(CopyFileAnew(Root() / "a.shp", Root() / "link.shp").value(), EEXIST);
    EXPECT_FALSE(fs::exists(Root() / "elsewhere.shp"));
}

// A disk that takes no more (here a file-size limit, "File too large", as a full disk says "No
// space left on device"): the copy names the system's reason and leaves nothing behind.
TEST_F(FileCopyTest, AFullDiskIsNamedAndTheCopyGoes)
{
    WriteFile(Root() / "a.shp", std::string(300000, 'b'));
    std::error_code error;
    {
        platform::testkit::FileSizeLimit full(100000);
        error = CopyFileAnew(Root() / "a.shp", Root() / "copy.shp");
    }
    EXPECT_EQ(error.value(), EFBIG);
    EXPECT_EQ(error.message(), "File too large");
    EXPECT_FALSE(fs::exists(Root() / "copy.shp"));
}

} // namespace
} // namespace platform::sys
