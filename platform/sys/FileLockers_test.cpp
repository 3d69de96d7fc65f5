/*
 * Runs OtherLockers on one real file through three states: unlocked, locked by this process, and
 * locked by a child, then on a missing file.
 */
#include "platform/sys/FileLockers.h"
#include "platform/sys/TestFolder.h"
#include "platform/testkit/ChildProcess.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace platform::sys
{
namespace
{

class FileLockersTest : public test::SysTest
{
};

// A program that holds a lock on a file is named with its command; this process's own lock, and
// a file nobody locks, name nobody.
TEST_F(FileLockersTest, TheOtherProcessHoldingALockIsNamed)
{
    const auto file = Root() / "store.gpkg";
    std::ofstream(file) << "data";
    EXPECT_EQ(OtherLockers(file), "");

    const int own = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(own, 0);
    struct flock range {
    };
    // A POSIX record lock is listed under its owner's pid, which here is the test's own and is
    // skipped.
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    ASSERT_EQ(::fcntl(own, F_SETLK, &range), 0);
    EXPECT_EQ(OtherLockers(file), "");
    ::close(own);

    // Locks one byte at offset 2; "r+" opens for writing, which an exclusive lock needs.
    testkit::ChildProcess holder({"/usr/bin/python3", "-c",
                                  "import fcntl, sys, time\n"
                                  "f = open(sys.argv[1], 'r+')\n"
                                  "fcntl.lockf(f, fcntl.LOCK_EX, 1, 2)\n"
                                  "print('locked', flush=True)\n"
                                  "time.sleep(60)\n",
                                  file.string()});
    // The child prints only once it holds the lock, so the next check cannot come too early; its
    // sleep keeps the lock held.
    ASSERT_TRUE(holder.WaitForOutput("locked", std::chrono::seconds(20)));
    EXPECT_EQ(OtherLockers(file), "process " + std::to_string(holder.Pid()) + " (python3)");
    EXPECT_EQ(OtherLockers(Root() / "missing.gpkg"), "");
}

} // namespace
} // namespace platform::sys
