#include "platform/sys/Clock.h"
#include "platform/sys/TestFolder.h"

#include <chrono>
#include <ctime>

namespace platform::sys
{
namespace
{

using Clock = test::SysTest;

TEST_F(Clock, FixedNowGivesTheTextFormsOfTheLogs)
{
    SysContext::Instance().fixedNow = com::MakeDate(com::CivilDateTime{2026, 3, 7, 14, 5, 9});
    EXPECT_EQ(NowText(), "3/7/2026 2:05:09 PM");
    EXPECT_EQ(ShortDateText(), "3/7/2026");
    EXPECT_EQ(LongTimeText(), "2:05:09 PM");
    EXPECT_NEAR(Timer(), 14 * 3600 + 5 * 60 + 9, 1e-6);
    EXPECT_EQ(NowParts(), (com::CivilDateTime{2026, 3, 7, 14, 5, 9}));
    SysContext::Instance().fixedNow = com::MakeDate(com::CivilDateTime{2026, 3, 7, 0, 0, 0});
    EXPECT_EQ(NowText(), "3/7/2026 12:00:00 AM");
}

TEST_F(Clock, NowIsTheLocalWallClock)
{
    // The system readings come from the clock Now reads: time() may read a coarser clock that
    // is still in the last second when Now is already in the next.
    const auto wallSeconds = [] {
        return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    };
    const std::time_t before = wallSeconds();
    const com::CivilDateTime now = com::ToCivil(Now());
    const double timer = Timer();
    const std::time_t after = wallSeconds();
    std::tm local{};
    ::localtime_r(&before, &local);
    const std::tm first = local;
    ::localtime_r(&after, &local);
    // The reading lies between the two system readings (whole seconds).
    const auto seconds = [](int h, int m, int s) { return h * 3600 + m * 60 + s; };
    const int reading = seconds(now.hour, now.minute, now.second);
    if (first.tm_mday == local.tm_mday) {
        EXPECT_GE(reading, seconds(first.tm_hour, first.tm_min, first.tm_sec));
        EXPECT_LE(reading, seconds(local.tm_hour, local.tm_min, local.tm_sec));
        EXPECT_GE(timer, seconds(first.tm_hour, first.tm_min, first.tm_sec));
        EXPECT_LT(timer, seconds(local.tm_hour, local.tm_min, local.tm_sec) + 1);
        EXPECT_EQ(now.year, first.tm_year + 1900);
        EXPECT_EQ(now.month, first.tm_mon + 1);
        EXPECT_EQ(now.day, first.tm_mday);
    }
}

} // namespace
} // namespace platform::sys
