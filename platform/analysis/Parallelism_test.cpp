#include "platform/analysis/Parallelism.h"
#include "platform/testkit/EnvironmentVariable.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

namespace pa = platform::analysis;
using platform::testkit::EnvironmentVariable;

TEST(ThreadsForWork, FewerOnASmallGridThanOnALargeOneUnlessTheUserOrTheCallerSetTheCount)
{
    const EnvironmentVariable unset("OMP_NUM_THREADS", nullptr);
    const int all = pa::OperatorThreadCount();
    EXPECT_EQ(pa::ThreadsForWork(1'000'000), std::min(all, 3));
    EXPECT_EQ(pa::ThreadsForWork(100'000'000), all);
    if (all > 3) {
        EXPECT_LT(pa::ThreadsForWork(1'000'000), pa::ThreadsForWork(100'000'000));
    }
    {
        // An operator's parallel parts run on its count; one it calls takes no more.
        const pa::WorkThreadsScope small(1'000'000);
        EXPECT_EQ(pa::OperatorThreadCount(), std::min(all, 3));
        const pa::WorkThreadsScope inner(100'000'000);
        EXPECT_EQ(pa::OperatorThreadCount(), std::min(all, 3));
    }
    EXPECT_EQ(pa::OperatorThreadCount(), all);
    {
        // A caller's count, as a test that compares one thread with many sets it, is kept.
        const pa::ThreadCountScope caller(7);
        EXPECT_EQ(pa::ThreadsForWork(1'000), 7);
        const pa::WorkThreadsScope operatorThreads(1'000);
        EXPECT_EQ(pa::OperatorThreadCount(), 7);
    }
    EXPECT_EQ(pa::ThreadsForWork(1'000), 1);
    {
        const EnvironmentVariable user("OMP_NUM_THREADS", "5");
        EXPECT_EQ(pa::ThreadsForWork(1'000), all);
        const pa::WorkThreadsScope operatorThreads(1'000);
        EXPECT_EQ(pa::OperatorThreadCount(), all);
    }
}

TEST(ThreadsForWork, ThreadsAnOperatorStartsItselfAreSizedByItsItemsAndKeepTheCountSet)
{
    const EnvironmentVariable unset("OMP_NUM_THREADS", nullptr);
    const int all = pa::OperatorThreadCount();
    // items, items per thread: threads
    const struct {
        std::int64_t items, perThread;
        int threads;
    } cases[] = {{0, 1, 1},
                 {1, 1, 1},
                 {3, 1, std::min(all, 3)},
                 {1'000'000, 1 << 18, std::min(all, 3)},
                 {100'000'000, 1 << 18, all},
                 {1'000, 1'000'000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(pa::ThreadsForWork(c.items, c.perThread), c.threads)
            << c.items << " / " << c.perThread;
    // A caller's count is used on any amount of work, but for no more threads than items.
    const pa::ThreadCountScope caller(2);
    EXPECT_EQ(pa::ThreadsForWork(10, 1'000), 2);
    EXPECT_EQ(pa::ThreadsForWork(100'000'000, 1 << 18), 2);
    EXPECT_EQ(pa::ThreadsForWork(1, 1), 1);
}

} // namespace
