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
