#include "platform/ui/EventLoop.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Timer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

/// A pipe whose ends close with the object.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe()
    {
        for (const int end : ends)
            if (end >= 0)
                ::close(end);
    }
    void Write(const std::string& text)
    {
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), ssize_t(text.size()));
    }
    std::string ReadAll()
    {
        char buffer[256];
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
    }
    int ends[2] = {-1, -1};
};

TEST(EventLoopTest, DelayedCallsFallDueInTimeOrderOnTheManualClock)
{
    EventLoop loop;
    std::vector<std::string> calls;
    loop.CallAfter(300, [&] { calls.push_back("300"); });
    const int cancelled = loop.CallAfter(200, [&] { calls.push_back("cancelled"); });
    loop.CallAfter(100, [&] {
        calls.push_back("100");
        // A call made by a call falls due on the clock it was made at.
        loop.CallAfter(50, [&] { calls.push_back("150 at " + std::to_string(loop.Now())); });
    });
    loop.CancelCall(cancelled);
    loop.DoEvents();
    EXPECT_TRUE(calls.empty());
    loop.AdvanceTime(299);
    EXPECT_EQ(calls, (std::vector<std::string>{"100", "150 at 150"}));
    loop.AdvanceTime(1);
    EXPECT_EQ(calls.back(), "300");
    EXPECT_EQ(calls.size(), 3u);
}

TEST(EventLoopTest, WatchedDescriptorsCallBackWithWhatIsReadyAndNeverReenter)
{
    EventLoop loop;
    Pipe pipe;
    std::vector<std::string> read;
    int id = 0;
    id = loop.WatchFd(pipe.ends[0], EventLoop::kReadable, [&](unsigned ready) {
        ASSERT_TRUE(ready & EventLoop::kReadable);
        read.push_back(pipe.ReadAll());
        // The handler lets the events run: its own descriptor, still readable, is not seen.
        pipe.Write("more");
        loop.DoEvents();
        EXPECT_EQ(read.size(), 1u);
    });
    loop.DoEvents();
    EXPECT_TRUE(read.empty());
    pipe.Write("first");
    loop.DoEvents();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], "first");
    loop.SetWatchEvents(id, 0); // nothing asked: "more" waits in the pipe
    loop.DoEvents();
    EXPECT_EQ(read.size(), 1u);
    loop.SetWatchEvents(id, EventLoop::kReadable);
    loop.UnwatchFd(id);
    loop.DoEvents();
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(pipe.ReadAll(), "more");

    // The writer's end hung up: the watch hears it although it asked only for data.
    Pipe closing;
    unsigned seen = 0;
    loop.WatchFd(closing.ends[0], EventLoop::kReadable, [&](unsigned ready) { seen |= ready; });
    ::close(closing.ends[1]);
    closing.ends[1] = -1;
    loop.DoEvents();
    EXPECT_TRUE(seen & EventLoop::kHangUp);
}

TEST(EventLoopTest, RunUntilBlocksForDataFromAnotherThreadAndEndsAtItsTimeout)
{
    for (const auto clock : {EventLoop::Clock::Manual, EventLoop::Clock::Steady}) {
        SCOPED_TRACE(clock == EventLoop::Clock::Manual ? "manual clock" : "steady clock");
        EventLoop loop(clock);
        Pipe pipe;
        std::string got;
        loop.WatchFd(pipe.ends[0], EventLoop::kReadable, [&](unsigned) { got += pipe.ReadAll(); });
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pipe.Write("ready");
        });
        EXPECT_TRUE(loop.RunUntil([&] { return got == "ready"; }, 10000));
        writer.join();
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(loop.RunUntil([] { return false; }, 30));
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
    }
    // The steady clock's timers and delayed calls end the wait in poll when they fall due, and
    // never before: the steady clock outside the loop sees at least the delay go by.
    EventLoop steady(EventLoop::Clock::Steady);
    bool called = false;
    std::chrono::steady_clock::duration calledAfter{};
    const auto before = std::chrono::steady_clock::now();
    steady.CallAfter(20, [&] {
        called = true;
        calledAfter = std::chrono::steady_clock::now() - before;
    });
    EXPECT_TRUE(steady.RunUntil([&] { return called; }, 10000));
    EXPECT_GE(calledAfter, std::chrono::milliseconds(20));
    EXPECT_GE(steady.Now(), 20);
    const auto waitStart = std::chrono::steady_clock::now();
    steady.Wait(15);
    EXPECT_GE(std::chrono::steady_clock::now() - waitStart, std::chrono::milliseconds(15));
    // A delay too long for the clock to count waits as long as any: it never wraps round into
    // the past.
    bool never = false;
    steady.CallAfter(std::numeric_limits<std::int64_t>::max(), [&] { never = true; });
    EXPECT_FALSE(steady.RunUntil([&] { return never; }, 20));
    EXPECT_TRUE(steady.RunUntil([] { return true; }, std::numeric_limits<std::int64_t>::max()));
    EXPECT_FALSE(never);
}

} // namespace
} // namespace platform::ui
