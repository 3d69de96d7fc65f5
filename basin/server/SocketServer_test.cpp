// The server's turn-taking under load when its handler yields to the loop, as the delineation
// does: clients on loopback threads, each sending its requests one after the other.
#include "basin/server/ServerTestData.h"
#include "basin/server/SocketServer.h"

#include <chrono>
#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;

TEST(SocketServerTurns, AClientIsServedAgainWithinARoundOfTheOthersWhileHandlersYield)
{
    platform::ui::EventLoop loop(platform::ui::EventLoop::Clock::Steady);
    std::vector<int> served; // the client of each request, in the order answered
    SocketServer server(
        loop, {},
        [&](const std::string& request) {
            served.push_back(std::stoi(request));
            // The handler yields while it works, so that other connections' data arrives
            // and is read meanwhile.
            for (int i = 0; i < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                loop.DoEvents();
            }
            return Reply{"ok", false};
        },
        [](const std::string&, double) {});
    // When each request was complete, and when the handler started and ended on it.
    struct Run {
        std::chrono::steady_clock::time_point complete, start, end;
    };
    std::vector<Run> runs;
    server.OnHandled = [&](auto complete, auto start, auto end) {
        runs.push_back({complete, start, end});
    };
    server.Listen(0);
    constexpr int kClients = 4, kRequests = 25;
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            RawClient client(server.Port());
            for (int i = 0; i < kRequests; ++i) {
                client.Send(std::to_string(c) + "ZY6834");
                if (client.ReadReply() != "okZY6834")
                    break;
            }
            ++finished;
        });
    loop.RunUntil([&] { return finished == kClients; }, 60000);
    for (auto& thread : clients)
        thread.join();
    ASSERT_EQ(served.size(), std::size_t(kClients * kRequests));
    // No client waits until the others are done. How many others are served between two
    // requests of one client depends on how soon its thread sends the next (a loaded machine may
    // keep it waiting); what the server decides is measured from the moment a request is
    // complete: whatever the clients' threads do, it waits in the server for no more than the
    // others' requests, one each: the one being answered and those complete before it.
    ASSERT_EQ(runs.size(), served.size());
    std::size_t mostAhead = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::size_t ahead = 0;
        for (std::size_t j = i; j-- > 0 && runs[j].end > runs[i].complete;)
            ++ahead;
        mostAhead = std::max(mostAhead, ahead);
    }
    EXPECT_LE(mostAhead, std::size_t(kClients - 1));
}

} // namespace
} // namespace basin::server

namespace basin::server
{
namespace
{

using namespace testing_support;

/// A server on a loop of real time with a handler that answers "re:" and the request, and a
/// log the tests read.
class HostileClients : public ::testing::Test
{
  protected:
    void Start(ServerLimits limits = {}, std::function<void(const std::string&)> before = {})
    {
        server = std::make_unique<SocketServer>(
            loop, std::move(limits),
            [this, before](const std::string& request) {
                if (before)
                    before(request);
                ++handled;
                return Reply{"re:" + request, false};
            },
            [this](const std::string& text, double) { log.push_back(text); });
        server->Listen(0);
    }
    bool Logged(const std::string& text) const
    {
        return std::find(log.begin(), log.end(), text) != log.end();
    }
    /// Runs the loop until the threads' work is done.
    bool ServeUntil(const std::function<bool()>& done, std::int64_t milliseconds = 30000)
    {
        return loop.RunUntil(done, milliseconds);
    }

    platform::ui::EventLoop loop{platform::ui::EventLoop::Clock::Steady};
    std::unique_ptr<SocketServer> server;
    std::vector<std::string> log;
    int handled = 0;
};

TEST_F(HostileClients, APeerThatLeavesWithRequestsPendingIsDroppedAndTheServerGoesOn)
{
    std::atomic<bool> left{false};
    Start({}, [&](const std::string& request) {
        // The second request is answered only once its peer has gone: the reply's send then
        // finds the connection reset.
        if (request == "2")
            while (!left)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::string first;
    std::thread peer([&] {
        RawClient client(server->Port());
        client.Send("1ZY68342ZY68343ZY6834");
        first = client.ReadReply();
        client.Reset();
        left = true;
    });
    ASSERT_TRUE(ServeUntil([&] { return left && server->ConnectionCount() == 0; }));
    peer.join();
    EXPECT_EQ(first, "re:1ZY6834");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Connection closed."), 1);

    std::string next;
    std::thread later([&] {
        RawClient client(server->Port());
        client.Send("4ZY6834");
        next = client.ReadReply();
    });
    ASSERT_TRUE(ServeUntil([&] { return !next.empty(); }));
    later.join();
    EXPECT_EQ(next, "re:4ZY6834");
}

TEST_F(HostileClients, SilentPeersThatKeepReconnectingLockNobodyOut)
{
    ServerLimits limits;
    limits.crowdedIdleMs = 100;
    Start(limits);
    // Sixteen connections that never send, each opened again as soon as it is closed.
    std::atomic<bool> stop{false};
    std::atomic<int> silentOpened{0};
    std::thread silent([&] {
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 16; ++i)
            held.push_back(std::make_unique<RawClient>(server->Port()));
        silentOpened = 16;
        while (!stop) {
            for (auto& client : held)
                if (client->ClosedWithin(std::chrono::milliseconds(0))) {
                    client = std::make_unique<RawClient>(server->Port());
                    ++silentOpened;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(ServeUntil([&] { return server->ConnectionCount() == 16; }));
    // Two rounds of askers: the second comes once the silent peers have come back.
    std::vector<std::string> replies(4);
    std::vector<std::thread> askers;
    const auto ask = [&](int i) {
        askers.emplace_back([&, i] {
            RawClient client(server->Port());
            client.Send("ask" + std::to_string(i) + "ZY6834");
            replies[i] = client.ReadReply();
        });
    };
    const auto answered = [&](int count) {
        return std::all_of(replies.begin(), replies.begin() + count,
                           [](const std::string& reply) { return !reply.empty(); });
    };
    for (int i = 0; i < 3; ++i)
        ask(i);
    bool served = ServeUntil([&] { return answered(3) && silentOpened > 16; });
    if (served) {
        ask(3);
        served = ServeUntil([&] { return answered(4); });
    }
    stop = true;
    ServeUntil([] { return false; }, 50);
    silent.join();
    for (auto& asker : askers)
        asker.join();
    ASSERT_TRUE(served);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(replies[i], "re:ask" + std::to_string(i) + "ZY6834");
    EXPECT_LE(server->ConnectionCount(), server->Limits().maxConnections);
}

TEST_F(HostileClients, FiftyClientsAtOnceWaitTheirTurnAndEachGetsItsOwnAnswer)
{
    Start({}, [&](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        loop.DoEvents();
    });
    constexpr int kClients = 50;
    std::vector<std::string> replies(kClients);
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            RawClient client(server->Port());
            client.Send("CMD=DELINEATE|X=" + std::to_string(i) + "ZY6834");
            replies[i] = client.ReadReply();
            ++done;
        });
    ASSERT_TRUE(ServeUntil([&] { return done == kClients; }, 60000));
    for (auto& client : clients)
        client.join();
    for (int i = 0; i < kClients; ++i)
        EXPECT_EQ(replies[i], "re:CMD=DELINEATE|X=" + std::to_string(i) + "ZY6834") << i;
    EXPECT_EQ(handled, kClients);
}

} // namespace
} // namespace basin::server
