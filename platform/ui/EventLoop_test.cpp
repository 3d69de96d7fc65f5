#include "platform/ui/EventLoop.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

namespace platform::ui
{
namespace
{

class frmPlayer final : public Form
{
  public:
    frmPlayer() : Form("frmTimeSteps")
    {
        Timer1.SetInterval(250);
        Timer1.Tick = [this] { ++ticks; };
    }
    int ticks = 0;
    Timer Timer1{*this, "Timer1"};
};

TEST(EventLoopTest, TimersOfLoadedFormsTickOnTheManualClock)
{
    auto driver = std::make_shared<HeadlessDriver>();
    SetActiveDriver(driver);
    frmPlayer form;
    driver->Loop().AdvanceTime(1000);
    EXPECT_EQ(form.ticks, 0); // not loaded yet
    form.Show(kModeless);
    driver->Loop().AdvanceTime(1000);
    EXPECT_EQ(form.ticks, 4);
    form.Timer1.SetEnabled(false);
    driver->Loop().AdvanceTime(1000);
    EXPECT_EQ(form.ticks, 4);
    form.Timer1.SetEnabled(true);
    driver->Loop().AdvanceTime(249);
    driver->Loop().DoEvents();
    EXPECT_EQ(form.ticks, 4); // a timer switched on again counts afresh
    driver->Loop().AdvanceTime(1);
    EXPECT_EQ(form.ticks, 5);
    form.Unload();
    driver->Loop().AdvanceTime(1000);
    EXPECT_EQ(form.ticks, 5);

    int posted = 0;
    int pumped = 0;
    driver->Loop().Post([&] { ++posted; });
    const int pump = driver->Loop().AddPump([&] { ++pumped; });
    driver->Loop().DoEvents();
    driver->Loop().RemovePump(pump);
    driver->Loop().DoEvents();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(pumped, 1);
    SetActiveDriver(nullptr);
}

} // namespace
} // namespace platform::ui
