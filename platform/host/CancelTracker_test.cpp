#include "platform/host/CancelTracker.h"

#include <gtest/gtest.h>
#include <utility>

namespace platform::host
{
namespace
{

TEST(CancelTrackerTest, EscapeStopsTheLoopAtTheScriptedCheckAndCtrlCToo)
{
    CancelTracker tracker;
    int pumped = 0;
    tracker.Pump = [&] { ++pumped; };
    tracker.ScheduleEscape(3);
    std::vector<bool> answers;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(tracker.Continue());
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(pumped, 4);
    tracker.Reset();
    bool interrupt = true;
    tracker.EscapeSource = [&] { return std::exchange(interrupt, false); };
    EXPECT_FALSE(tracker.Continue());
    tracker.Reset();
    tracker.SetCancelOnKeyPress(false);
    tracker.PressEscape();
    EXPECT_TRUE(tracker.Continue());
}

} // namespace
} // namespace platform::host
