// Listener, connections and the client on real sockets of 127.0.0.1, served by one event loop;
// the peers of the tests are plain blocking sockets or connections of the same loop.
#include "platform/com/Error.h"
#include "platform/net/TcpConnection.h"
#include "platform/net/TcpListener.h"
#include "platform/ui/EventLoop.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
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
    std::atomic<bool> sent{false};
    std::thread more([&] {
        peer.Write(std::string(1 << 20, 'b'));
        sent = true;
    });
    EXPECT_TRUE(RunUntil([&] { return sent.load(); }));
    more.join();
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

} // namespace
} // namespace platform::net
