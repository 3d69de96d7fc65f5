/*
 * Checks within one process that a held lock keeps a second taker out until its wait ends, and
 * that letting go removes the lock file and frees the name.
 */
#include "platform/com/Error.h"
#include "platform/sys/FileLock.h"
#include "platform/sys/TestFolder.h"

#include <unistd.h>

namespace platform::sys
{
namespace
{

class FileLockTest : public test::SysTest
{
};

TEST_F(FileLockTest, ASecondHolderWaitsThenNamesTheFirst)
{
    using namespace std::chrono_literals;
    const auto document = Root() / "terrain.qmd";
    std::optional<FileLock> first = FileLock::Acquire(document, "plotvane", 0ms);
    EXPECT_EQ(first->Path(), Root() / ".terrain.qmd.lock");
    std::string message;
    const auto before = std::chrono::steady_clock::now();
    try {
        // An flock belongs to the open file, and each Acquire opens anew, so this conflicts even
        // within one process. Tries fall at about 0, 50, 100 and 120 ms.
        FileLock::Acquire(document, "plotvane", 120ms);
    } catch (const platform::Error& e) {
        message = e.Description();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - before, 120ms); // it waited the time asked
    EXPECT_EQ(message, document.string() + " is in use by another run of plotvane (process " +
                           std::to_string(::getpid()) + ")");
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(Root() / ".terrain.qmd.lock"));
    // With no wait there is a single try.
    const FileLock second = FileLock::Acquire(document, "plotvane", 0ms);
    EXPECT_EQ(ReadFile(second.Path()), "plotvane " + std::to_string(::getpid()) + "\n");
}

} // namespace
} // namespace platform::sys
