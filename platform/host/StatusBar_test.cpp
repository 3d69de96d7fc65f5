#include "platform/com/Error.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/HelpService.h"
#include "platform/host/Map.h"
#include "platform/host/StatusBar.h"

#include <filesystem>
#include <fstream>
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
    bar.SetMessage(1, "x");
    bar.SetMessage(0, "Copy 3 features");
    EXPECT_EQ(bar.History(), (std::vector<std::string>{"Copy features.", "Copy 3 features"}));
    EXPECT_EQ(printed, bar.History());
    EXPECT_EQ(bar.Message(1), "x");
    EXPECT_EQ(bar.Message(4), "");

    StepProgressor& progress = bar.Progressor();
    progress.SetMinRange(1);
    progress.SetMaxRange(3);
    progress.SetStepValue(1);
    progress.SetPosition(1);
    progress.Show();
    for (int i = 0; i < 5; ++i) {
        progress.Step();
    }
    EXPECT_EQ(progress.Position(), 3); // never past the maximum
    EXPECT_TRUE(progress.IsVisible());
}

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

TEST(HelpServiceTest, OnlyHelpDocumentsAreShownAndNothingIsRun)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("qv_help_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Basinkit.html") << "<html></html>";
    std::ofstream(folder / "tool.sh") << "#!/bin/sh\n";
    std::ofstream(folder / "Old.HLP") << "x";
    const auto other = folder.string() + "_other";
    std::filesystem::create_directories(other);
    std::ofstream(other + "/elsewhere.pdf") << "x";
    HelpService help;
    help.SetHelpFolders({folder.string()});
    std::vector<HelpRequest> shown;
    help.Viewer = [&](const HelpRequest& request) { shown.push_back(request); };
    help.Show((folder / "Basinkit.html").string(), "WshParams", 112);
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {(folder / "tool.sh").string(),
         "The help file \"" + (folder / "tool.sh").string() +
             "\" is not in a format the help can show (HTML, PDF or text) and is not opened."},
        {(folder / "Old.HLP").string(),
         "The help file \"" + (folder / "Old.HLP").string() +
             "\" is not in a format the help can show (HTML, PDF or text) and is not opened."},
        {(folder / ".." / (folder.filename().string() + "_other") / "elsewhere.pdf").string(),
         "The help file \"" +
             (folder / ".." / (folder.filename().string() + "_other") / "elsewhere.pdf").string() +
             "\" is outside the help folders and is not opened."},
        {(folder / "gone.pdf").string(),
         "The help file \"" + (folder / "gone.pdf").string() + "\" does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            help.Show(c.file, "x");
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
    }
    EXPECT_EQ(shown,
              (std::vector<HelpRequest>{{(folder / "Basinkit.html").string(), "WshParams", 112}}));
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(other);
}

TEST(MapScaleTest, ScaleKeepsTheCentreAndFollowsTheDisplay)
{
    Map map("Layers");
    map.Display().SetDeviceFrame(960, 480);
    map.SetExtent({0, 0, 960, 480}); // one metre a pixel
    EXPECT_NEAR(map.MapScale(), 96 / 0.0254, 1e-6);
    map.SetMapScale(96 / 0.0254 * 2);
    const Extent extent = map.GetExtent();
    EXPECT_NEAR(extent.xMin, -480, 1e-9);
    EXPECT_NEAR(extent.yMin, -240, 1e-9);
    EXPECT_NEAR(extent.xMax, 1440, 1e-9);
    EXPECT_NEAR(extent.yMax, 720, 1e-9);
}

} // namespace
} // namespace platform::host
