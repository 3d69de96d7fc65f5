// The connector against a server on the same event loop, as the Delineate map tool talks to the
// server in its own host.
#include "platform/com/ComponentRegistry.h"
#include "platform/net/TcpConnection.h"
#include "platform/net/TcpListener.h"
#include "platform/outside/WshConnector.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::outside
{
namespace
{

// Runs the server side on the headless driver's loop, the same one the connector waits on. Both
// sides therefore make progress inside sendcommand, without a second thread.
class Connector : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The connector takes its loop from the active driver, so this has to be set before init.
        // The previous driver is put back in TearDown.
        m_previous = ui::SetActiveDriver(driver);
        listener.OnConnection = [this](std::shared_ptr<net::TcpConnection> connection) {
            // The handler captures a raw pointer because a shared one, stored in the connection's
            // own handler, would keep the connection alive for ever.
            auto* raw = connection.get();
            connections.push_back(connection);
            connection->OnData = [this, raw](std::string_view data) {
                // TCP keeps no message borders: one call may bring part of a request or several of
                // them. The rest waits here for more data.
                buffer.append(data);
                // Each request, up to its end mark, gets the server's answer.
                for (std::size_t end; (end = buffer.find("ZY6834")) != std::string::npos;) {
                    const std::string request = buffer.substr(0, end);
                    // 6 is the length of the end mark, so the next search starts at the following
                    // request.
                    buffer.erase(0, end + 6);
                    requests.push_back(request);
                    if (request == "CMD=BAD") {
                        raw->Send("WARNING=Socket error: ErrNumber= 13ErrDesc= Type mismatch");
                        // Ends the reply by closing instead of by a terminator, which takes
                        // sendcommand down its other path.
                        raw->CloseWhenSent();
                    } else {
                        raw->Send("reply to " + request + "ZY6834");
                    }
                }
            };
        };
    }
    void TearDown() override { ui::SetActiveDriver(m_previous); }
    std::int32_t Port() const { return listener.Local().port; }

    std::shared_ptr<ui::HeadlessDriver> driver = std::make_shared<ui::HeadlessDriver>();
    // Port 0 lets the system pick a free port, which Port() reads back. The listener uses the
    // driver's loop, so it must be declared after driver.
    net::TcpListener listener{driver->Loop(), "127.0.0.1", 0};
    std::vector<std::shared_ptr<net::TcpConnection>> connections;
    std::string buffer;
    std::vector<std::string> requests;

  private:
    std::shared_ptr<ui::UiDriver> m_previous;
};

TEST_F(Connector, SendsEachRequestWithItsEndMarkAndReadsTheReplyToTheTerminator)
{
    com::ComponentRegistry registry;
    RegisterConnector(registry);
    auto connector =
        std::dynamic_pointer_cast<WshConnector>(registry.Create("Basinrelay.WshConnector"));
    ASSERT_TRUE(connector);
    std::string request = "CMD=Delineate|x=1.00|y=2.00|NeedProjection=0";
    EXPECT_EQ(connector->sendcommand(request), "");
    EXPECT_EQ(connector->LastError(), "The connector is not connected.");
    // init takes the port by non-const reference, so it needs a variable.
    std::int32_t port = Port();
    ASSERT_TRUE(connector->init("LOCALHOST", port));
    EXPECT_EQ(connector->sendcommand(request),
              "reply to CMD=Delineate|x=1.00|y=2.00|NeedProjection=0");
    std::string second = "CMD=GetParams|OID=1";
    EXPECT_EQ(connector->sendcommand(second), "reply to CMD=GetParams|OID=1");
    // The request tried before init is not among them: it appears once, from the call that was
    // answered.
    EXPECT_EQ(requests, (std::vector<std::string>{request, second}));

    // An error reply comes without terminator, and the server closes the connection after it.
    std::string bad = "CMD=BAD";
    EXPECT_EQ(connector->sendcommand(bad),
              "WARNING=Socket error: ErrNumber= 13ErrDesc= Type mismatch");
    // The error text was handed out by the call before, so nothing of it turns up here.
    EXPECT_EQ(connector->sendcommand(second), "");
    // A new init connects anew.
    ASSERT_TRUE(connector->init("127.0.0.1", port));
    EXPECT_EQ(connector->sendcommand(second), "reply to CMD=GetParams|OID=1");
}

TEST_F(Connector, NoServerOrNoReplyIsToldAndGivesNothing)
{
    WshConnector connector;
    std::int32_t port = Port();
    // The port was read first, so it is a real one on which nothing listens any more.
    listener.Close();
    EXPECT_FALSE(connector.init("LOCALHOST", port));
    EXPECT_NE(connector.LastError().find("Connection refused"), std::string::npos);
    std::int32_t none = 0;
    // Fails on the range check, before any attempt to connect.
    EXPECT_FALSE(connector.init("LOCALHOST", none));
    EXPECT_EQ(connector.LastError(), "The port 0 is no TCP port.");

    // A server that takes the request and never answers: the wait ends at the timeout.
    net::TcpListener silent(driver->Loop(), "127.0.0.1", 0);
    silent.OnConnection = [this](std::shared_ptr<net::TcpConnection> c) {
        // Holding the connection keeps it open. If it closed, the wait would end early and not by
        // the timeout.
        connections.push_back(c);
    };
    std::int32_t silentPort = silent.Local().port;
    ASSERT_TRUE(connector.init("LOCALHOST", silentPort));
    // Replaces the default of two minutes, so that the test ends quickly.
    connector.SetTimeout(50);
    std::string request = "CMD=GETLAYERS";
    EXPECT_EQ(connector.sendcommand(request), "");
    EXPECT_EQ(connector.LastError(), "The server sent no reply in time.");
}

} // namespace
} // namespace platform::outside
