// Listener, connections and the client on real sockets of 127.0.0.1, served by one event loop;
// the peers of the tests are plain blocking sockets or connections of the same loop.
#include "platform/com/Error.h"
#include "platform/net/ListenChoice.h"
#include "platform/net/TcpConnection.h"
#include "platform/net/TcpListener.h"
#include "platform/ui/EventLoop.h"

#include <arpa/inet.h>
#include <atomic>
#include <ctime>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::net
{
namespace
{

using ui::EventLoop;

// What "ended, not hung" waits for at most: long, as only a hang should ever reach it.
constexpr std::int64_t kWait = 60000;

/// A blocking socket connected to 127.0.0.1:port, closed with the object.
struct PlainClient {
    explicit PlainClient(std::uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    }
    ~PlainClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void Write(const std::string& text) const
    {
        ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    /// Everything up to the end of the stream.
    std::string ReadToEnd() const
    {
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            text.append(buffer, std::size_t(n));
        return text;
    }
    int fd = -1;
};

class Tcp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        listener.OnConnection = [this](std::shared_ptr<TcpConnection> connection) {
            accepted.push_back(connection);
            connection->OnData = [this](std::string_view data) { received.append(data); };
            connection->OnPeerShutdown = [this] { ++shutdowns; };
            connection->OnError = [this](const std::string& reason) { errors.push_back(reason); };
        };
    }
    bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, kWait); }

    EventLoop loop;
    TcpListener listener{loop, "127.0.0.1", 0};
    std::vector<std::shared_ptr<TcpConnection>> accepted;
    std::string received;
    int shutdowns = 0;
    std::vector<std::string> errors;
};

TEST_F(Tcp, BytesGoBothWaysAndTheEndOfEachSideIsHeard)
{
    ASSERT_NE(listener.Local().port, 0);
    EXPECT_EQ(listener.Local().address, "127.0.0.1");
    auto client = TcpConnection::Connect(loop, "localhost", listener.Local().port, kWait);
    std::string answer;
    bool clientSawEnd = false;
    client->OnData = [&](std::string_view data) { answer.append(data); };
    client->OnPeerShutdown = [&] { clientSawEnd = true; };
    client->Send("CMD=GETLAYERS");
    ASSERT_TRUE(RunUntil([&] { return received == "CMD=GETLAYERS"; }));
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0]->Peer().address, "127.0.0.1");
    accepted[0]->Send("reply");
    accepted[0]->CloseWhenSent();
    ASSERT_TRUE(RunUntil([&] { return clientSawEnd; }));
    EXPECT_EQ(answer, "reply");
    client->Close();
    ASSERT_TRUE(RunUntil([&] { return !accepted[0]->IsOpen(); }));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Tcp, PausedReadingHoldsThePeerBackAndAQueueOfAnySizeIsSent)
{
    PlainClient peer(listener.Local().port);
    ASSERT_TRUE(RunUntil([&] { return accepted.size() == 1; }));
    accepted[0]->PauseReading(true);
    // 8 MB in a thread of its own: the sockets' buffers fill up and the writer waits.
    const std::string big(8 << 20, 'x');
    std::thread writer([&] { peer.Write(big); });
    loop.RunUntil([] { return false; }, 100);
    EXPECT_TRUE(received.empty());
    accepted[0]->PauseReading(false);
    ASSERT_TRUE(RunUntil([&] { return received.size() == big.size(); }));
    writer.join();

    const std::string reply(32 << 20, 'y');
    accepted[0]->Send(reply);
    EXPECT_GT(accepted[0]->PendingSend(), 0u); // more than the socket takes at once
    accepted[0]->CloseWhenSent();
    std::string got;
    std::thread reader([&] { got = peer.ReadToEnd(); });
    ASSERT_TRUE(RunUntil([&] { return accepted[0]->PendingSend() == 0; }));
    reader.join();
    EXPECT_EQ(got, reply);
}

TEST_F(Tcp, AClosingConnectionReadsOnSoThatThePeerGetsTheLastReplyNotAReset)
{
    PlainClient peer(listener.Local().port);
    peer.Write(std::string(100000, 'a'));
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    accepted[0]->Send("WARNING=too long");
    accepted[0]->CloseWhenSent();
    // The peer goes on sending what the server no longer wants, then reads. The loop runs until
    // all is sent: the sockets need not hold it all.
    // Its end wakes the loop (a byte on a pipe the loop watches): the loop may have read the
    // last bytes before the writer knew they were all sent, and then waits for events only.
    std::atomic<bool> sent{false};
    int wake[2] = {-1, -1};
    ASSERT_EQ(::pipe(wake), 0);
    const int watch = loop.WatchFd(wake[0], EventLoop::kReadable, [](unsigned) {});
    std::thread more([&] {
        peer.Write(std::string(1 << 20, 'b'));
        sent = true;
        [[maybe_unused]] const auto written = ::write(wake[1], "x", 1);
    });
    EXPECT_TRUE(RunUntil([&] { return sent.load(); }));
    more.join();
    loop.UnwatchFd(watch);
    ::close(wake[0]);
    ::close(wake[1]);
    std::string got;
    std::thread reader([&] { got = peer.ReadToEnd(); });
    loop.RunUntil([] { return false; }, 200);
    ::shutdown(peer.fd, SHUT_WR);
    ASSERT_TRUE(RunUntil([&] { return !accepted[0]->IsOpen(); }));
    reader.join();
    EXPECT_EQ(got, "WARNING=too long");
    EXPECT_EQ(shutdowns, 0);
}

TEST_F(Tcp, ErrorsNameTheAddressAndTheSystemsReason)
{
    try {
        TcpListener second(loop, "127.0.0.1", listener.Local().port);
        FAIL() << "a taken port was bound";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "The server cannot listen on 127.0.0.1:" + std::to_string(listener.Local().port) +
                      ": Address already in use.");
    }
    try {
        TcpListener wrong(loop, "localhost", 0);
        FAIL() << "a name was taken for an address";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "\"localhost\" is not a numeric IPv4 or IPv6 address to listen on.");
    }
    const std::uint16_t port = listener.Local().port;
    listener.Close();
    try {
        TcpConnection::Connect(loop, "127.0.0.1", port, kWait);
        FAIL() << "a closed port answered";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), "No connection can be made to 127.0.0.1:" +
                                       std::to_string(port) + ": Connection refused.");
    }

    // A peer that resets the connection: the server hears of it once, as an error.
    TcpListener again(loop, "127.0.0.1", 0);
    again.OnConnection = listener.OnConnection;
    {
        PlainClient peer(again.Local().port);
        ASSERT_TRUE(RunUntil([&] { return accepted.size() == 1; }));
        const linger abort{1, 0};
        ::setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"Connection reset by peer"});
    EXPECT_FALSE(accepted[0]->IsOpen());
}

TEST(ListenAddresses, OnlyNumericAddressesOfThisMachineAreLoopback)
{
    for (const char* loopback : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(IsLoopbackAddress(loopback)) << loopback;
    for (const char* wide : {"0.0.0.0", "::", "10.0.0.1", "128.0.0.1", "localhost", "", "::2"})
        EXPECT_FALSE(IsLoopbackAddress(wide)) << wide;
    EXPECT_TRUE(IsNumericAddress("0.0.0.0"));
    EXPECT_TRUE(IsNumericAddress("::"));
    EXPECT_FALSE(IsNumericAddress("localhost"));
    EXPECT_FALSE(IsNumericAddress("1.2.3"));

    struct Case {
        std::string text;
        std::optional<std::string> address;
        std::optional<std::uint16_t> port;
    };
    for (const auto& [text, address, port] :
         std::vector<Case>{{"0.0.0.0", "0.0.0.0", std::nullopt},
                           {"10.0.0.1:8080", "10.0.0.1", 8080},
                           {":0", "127.0.0.1", 0},
                           {"::1", "::1", std::nullopt},
                           {"[::]:1225", "::", 1225},
                           {"[::1]", "::1", std::nullopt},
                           {"localhost:1225", std::nullopt, std::nullopt},
                           {"1.2.3.4:", std::nullopt, std::nullopt},
                           {"1.2.3.4:65536", std::nullopt, std::nullopt},
                           {"1.2.3.4:x", std::nullopt, std::nullopt},
                           {"[::1]:", std::nullopt, std::nullopt},
                           {"", std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(text);
        const auto choice = ParseListenChoice(text);
        ASSERT_EQ(choice.has_value(), address.has_value());
        if (choice) {
            EXPECT_EQ(choice->address, *address);
            EXPECT_EQ(choice->port, port);
        }
    }
}

/// The processor time this thread has used, in milliseconds.
double ThreadMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

TEST_F(Tcp, APausedListenerLeavesPeersWaitingInTheQueueAndTakesThemWhenResumed)
{
    listener.Pause(true);
    PlainClient waiting(listener.Local().port); // the system completes the handshake
    waiting.Write("early");
    loop.RunUntil([] { return false; }, 100);
    EXPECT_TRUE(accepted.empty());
    EXPECT_TRUE(listener.PeersWaiting());
    listener.Pause(false);
    ASSERT_TRUE(RunUntil([&] { return received == "early"; }));
    EXPECT_FALSE(listener.PeersWaiting());
}

TEST_F(Tcp, WithNoDescriptorLeftTheListenerRestsInsteadOfSpinningAndAcceptsOnceOneFrees)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers check the type of an object they meet for the first time through a pipe of
    // their own, which a full descriptor table refuses: they would report every such object as
    // a fault. The sanitized build proves the full table on the server as a process of its own
    // (its service test).
    GTEST_SKIP() << "a full descriptor table leaves the sanitizers none to check with";
#endif
    std::vector<std::string> blocked;
    listener.OnAcceptBlocked = [&](const std::string& reason) { blocked.push_back(reason); };
    PlainClient waiting(listener.Local().port);
    waiting.Write("served");
    // The descriptor table ends at the next free descriptor, which a spare file then holds.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const int spare = ::dup(0);
    ASSERT_GE(spare, 0);
    rlimit full = before;
    full.rlim_cur = rlim_t(spare + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &full), 0);
    const double start = ThreadMilliseconds();
    loop.RunUntil([] { return false; }, 400);
    const double used = ThreadMilliseconds() - start;
    const bool waited = accepted.empty();
    ::close(spare);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(waited);
    ASSERT_FALSE(blocked.empty());
    EXPECT_EQ(blocked.front(), "Too many open files");
    // A loop that spins on the waiting peer uses the whole time; a resting one next to none.
    EXPECT_LT(used, 200.0);
    // The manual clock: the rest ends when its time has passed.
    loop.AdvanceTime(TcpListener::kRetryMilliseconds);
    ASSERT_TRUE(RunUntil([&] { return received == "served"; }));
}

} // namespace
} // namespace platform::net
