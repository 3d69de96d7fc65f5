/*
 * Checks LibraryFile with a function from another library, a function of the test program itself
 * and a null address.
 */
#include "platform/com/Error.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/sys/Path.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace platform::sys
{
namespace
{

int LocalFunction() { return 1; }

TEST(LibraryLocation, NamesTheLibraryOrProgramHoldingAnAddress)
{
    const auto library = LibraryFile(reinterpret_cast<const void*>(&NormalizePath));
    EXPECT_EQ(library.filename(), "libplatform_sys.so");
    EXPECT_TRUE(library.is_absolute());

    const auto program = LibraryFile(reinterpret_cast<const void*>(&LocalFunction));
    // canonical follows the /proc link to the executable's real path, the form LibraryFile returns
    // for an existing file.
    EXPECT_EQ(program, std::filesystem::canonical("/proc/self/exe"));
    EXPECT_THROW(LibraryFile(nullptr), platform::Error);
}

} // namespace
} // namespace platform::sys
