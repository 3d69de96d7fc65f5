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

} // namespace
