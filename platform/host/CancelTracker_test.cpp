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

// An Esc pressed before a loop resets the tracker (while the command read its data, say) stops
// that loop at its first check; one a check answered is forgotten by the reset. One no check
// answered is taken once at the end of the run, Ctrl-C too, as a cancel.
TEST(CancelTrackerTest, AnEscNoCheckAnsweredIsNeverLost)
{
    CancelTracker tracker;
    tracker.PressEscape();
    tracker.Reset();
    EXPECT_FALSE(tracker.Continue());
    EXPECT_EQ(tracker.Cancels(), 1);
    EXPECT_FALSE(tracker.TakeUnansweredEscape());
    tracker.Reset();
    EXPECT_TRUE(tracker.Continue());

    tracker.PressEscape();
    EXPECT_TRUE(tracker.TakeUnansweredEscape());
    EXPECT_EQ(tracker.Cancels(), 2);
    EXPECT_FALSE(tracker.TakeUnansweredEscape());
    tracker.Reset();
    EXPECT_TRUE(tracker.Continue());

    bool interrupt = true;
    tracker.EscapeSource = [&] { return std::exchange(interrupt, false); };
    EXPECT_TRUE(tracker.TakeUnansweredEscape());
    tracker.Reset();
    EXPECT_TRUE(tracker.Continue());
}

} // namespace
} // namespace platform::host
