/*
 * Compares ThreadsForCells with counts worked out by hand, from no cells to far more than the
 * threads can share.
 */
#include "platform/raster/WorkThreads.h"

#include <gtest/gtest.h>

namespace
{

using platform::raster::ThreadsForCells;

// The division drops the remainder: 1,000,000 / 262,144 is 3.8 and gives 3, while 4,000,000 gives
// 15.3 and so just fills 15 threads. The last case has 0 available and still expects 1.
TEST(ThreadsForCells, OneThreadForEachQuarterMillionCellsUpToTheThreadsAvailable)
{
    struct Case {
        std::int64_t cells;
        int available, expected;
    };
    // By hand: 2^18 = 262,144 cells a thread.
    for (const Case& c :
         {Case{0, 15, 1}, Case{100, 15, 1}, Case{262'143, 15, 1}, Case{524'288, 15, 2},
          Case{1'000'000, 15, 3}, Case{4'000'000, 15, 15}, Case{16'000'000, 15, 15},
          Case{100'000'000, 15, 15}, Case{100'000'000, 4, 4}, Case{100'000'000, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, " << c.available << " available");
        EXPECT_EQ(ThreadsForCells(c.cells, c.available), c.expected);
    }
}

} // namespace
