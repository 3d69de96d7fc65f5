/*
 * Drives one status bar and its progressor, checking what is kept, what reaches the listener and
 * where stepping stops.
 */
#include "platform/host/StatusBar.h"

#include <gtest/gtest.h>

namespace platform::host
{
namespace
{

TEST(StatusBarTest, MessagesAndProgressAreKeptInOrder)
{
    StatusBar bar;
    std::vector<std::string> printed;
    bar.OnMessage = [&](const std::string& text) { printed.push_back(text); };
    bar.SetMessage(0, "Copy features.");
    // Text for pane 1 must reach neither the history nor the listener.
    bar.SetMessage(1, "x");
    bar.SetMessage(0, "Copy 3 features");
    EXPECT_EQ(bar.History(), (std::vector<std::string>{"Copy features.", "Copy 3 features"}));
    EXPECT_EQ(printed, bar.History());
    EXPECT_EQ(bar.Message(1), "x");
    // The panes end at 1 here, so this read falls outside them and must give "" rather than throw.
    EXPECT_EQ(bar.Message(4), "");

    StepProgressor& progress = bar.Progressor();
    progress.SetMinRange(1);
    progress.SetMaxRange(3);
    progress.SetStepValue(1);
    progress.SetPosition(1);
    progress.Show();
    // Five steps from 1 land on 2, 3, 3, 3, 3.
    for (int i = 0; i < 5; ++i) {
        progress.Step();
    }
    EXPECT_EQ(progress.Position(), 3); // never past the maximum
    EXPECT_TRUE(progress.IsVisible());
}

} // namespace
} // namespace platform::host
