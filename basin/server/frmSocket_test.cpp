// The server's wire behaviour, driven as its clients drive it: the connector of the same
// process, and blocking clients on loopback.
#include "basin/params/ExtractParams.h"
#include "basin/server/ServerState.h"
#include "basin/server/ServerTestData.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/net/ListenChoice.h"
#include "platform/outside/WshConnector.h"
#include "platform/sys/Clock.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <vector>

namespace basin::server
{
namespace
{

using namespace testing_support;

TEST_F(ServerTest, RequestsAreAnsweredAsTheProtocolSays)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Form().ListeningPort(), port);
    EXPECT_TRUE(Form().Visible());

    const std::string layers = LayerList();
    const std::string typeMismatch = "WARNING=Socket error: ErrNumber= 8ErrDesc= Type mismatch: ";
    const std::string invalid = "WARNING=Socket error: ErrNumber= 3ErrDesc= ";
    struct Case {
        std::string request;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"CMD=GetLayers", layers},
        {"cmd=getlayers|x=1", layers},
        {"GETLAYERS", ""},
        {"", ""},
        {"CMD=NoSuchCommand", ""},
        {"CMD=DELINEATE|X=abc|Y=1", ""},
        {"CMD=DELINEATE|Y=1", typeMismatch + "X and Y are required"},
        {"CMD=DELINEATE|X=1=2|Y=3", typeMismatch + "X and Y are required"},
        // A number that is none, or one beyond any place, is named.
        {"CMD=DELINEATE|X=nan|Y=1", invalid + "The coordinate X=nan is not a number."},
        {"CMD=DELINEATE|X=1|Y=-Infinity", invalid + "The coordinate Y=-Infinity is not a number."},
        {"CMD=DELINEATE|X=1e308|Y=1",
         invalid + "The coordinate X=1e308 lies beyond any place: coordinates lie within 1E+09."},
        {"CMD=GETPARAMS|OID=|MOID=3", typeMismatch + "OID is not a number"},
        {"CMD=EDITWATERSHED|OID=1|MOID=x", typeMismatch + "MOID is not a number"},
    };
    platform::outside::WshConnector connector;
    std::int32_t target = port;
    for (const auto& [request, reply] : cases) {
        SCOPED_TRACE(request);
        // An error reply closes the connection: the next request connects anew.
        ASSERT_TRUE(connector.init("LOCALHOST", target));
        std::string text = request;
        EXPECT_EQ(connector.sendcommand(text), reply);
    }

    // The window's log: every request and its closing line; the error path logs its reason and
    // the closing of the connection.
    const auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "0:Listening on port " + std::to_string(port) + kStamp);
    for (const std::string& line : std::vector<std::string>{
             "accepted requestid=1", "CMD=GetLayers", layers, "CMD=NoSuchCommand dt=0",
             "CMD=DELINEATE|Y=1",
             "from DataArrival:8, Type mismatch: X and Y are required, frmSocket"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_TRUE(LoggedExactly("Connection closed." + kStamp + " dt=0.000"));
    EXPECT_EQ(Form().Caption(), std::to_string(lines.size()) + " processing/msg exchanges.");
}

TEST_F(ServerTest, RequestsAreFramedFromTheStreamAndNeverDropped)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string layers = LayerList() + "ZY6834";
    std::string byteByByte, pipelined, shutdownEnded;
    {
        Background work([&] {
            RawClient client(port);
            // One byte at a time, the end mark split too.
            for (const char c : std::string("CMD=GETLAYERSZY6834"))
                client.Send(std::string_view(&c, 1));
            byteByByte = client.ReadReply();
            // Two requests in one write, then a third whose end is the peer's shutdown.
            client.Send("CMD=GETLAYERSZY6834CMD=NoneZY6834");
            pipelined = client.ReadReply(2);
            client.Send("CMD=GETLAYERS");
            client.ShutdownSending();
            shutdownEnded = client.ReadReply();
            if (!client.Closed())
                shutdownEnded += " (left open)";
        });
        Serve(work);
    }
    EXPECT_EQ(byteByByte, layers);
    EXPECT_EQ(pipelined, layers + "ZY6834");
    EXPECT_EQ(shutdownEnded, layers);

    // A client that sends no end mark is answered once it pauses; the clock is the loop's,
    // moved only once the server holds the bytes (moved before, the pause would start after
    // it, and never end).
    std::string legacy;
    {
        RawClient client(port);
        ASSERT_TRUE(client.Send("CMD=GETLAYERS"));
        WaitForBufferedBytes(13);
        Loop().AdvanceTime(99);
        Loop().DoEvents();
        EXPECT_EQ(Form().State().server->BufferedBytes(), 13u); // not cut before the pause
        Background work([&] { legacy = client.ReadReply(); });
        Loop().AdvanceTime(1);
        Serve(work);
    }
    EXPECT_EQ(legacy, layers);
}

TEST_F(ServerTest, ASilentOrFloodingPeerHoldsUpNobodyAndIsCutOff)
{
    // Requests here end at their end mark only (a pause of a minute is no end).
    Configure("<MaxRequestBytes>65536</MaxRequestBytes><MaxConnections>30</MaxConnections>"
              "<RequestQuietMs>60000</RequestQuietMs>");
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string layers = LayerList() + "ZY6834";

    // A half request left open, and a flood of 100 MB without end mark, while 20 clients ask
    // at once: each of those gets its own reply.
    RawClient half(port);
    ASSERT_TRUE(half.Send("CMD=GETLA"));
    std::string flooded, overlong;
    std::vector<std::string> replies(20);
    {
        Background flood([&] {
            RawClient client(port);
            const std::string block(1 << 20, 'x');
            for (int i = 0; i < 100 && client.Send(block); ++i) {
            }
            flooded = client.ReadReply();
        });
        std::vector<std::unique_ptr<Background>> clients;
        for (int i = 0; i < 20; ++i)
            clients.push_back(std::make_unique<Background>([&, i] {
                RawClient client(port);
                client.Send("CMD=GETLAYERSZY6834");
                replies[i] = client.ReadReply();
            }));
        // Too long with its end mark too.
        Background marked([&] {
            RawClient client(port);
            client.Send(std::string(70000, 'x') + "ZY6834");
            overlong = client.ReadReply();
        });
        std::vector<Background*> all{&flood, &marked};
        for (auto& client : clients)
            all.push_back(client.get());
        ServeAll(all);
    }
    EXPECT_EQ(flooded, "WARNING=Socket error: ErrNumber= 20001ErrDesc= The request is longer than "
                       "65536 bytes.");
    EXPECT_EQ(overlong, flooded);
    for (const auto& reply : replies)
        EXPECT_EQ(reply, layers);

    // The half request times out 30 s after its first byte; a connection that sends nothing
    // is closed after 10 s.
    WaitForBufferedBytes(9);
    {
        Background work([&] {
            EXPECT_EQ(half.ReadReply(),
                      "WARNING=Socket error: ErrNumber= 20001ErrDesc= The request was not complete "
                      "30 seconds after its first byte.");
        });
        Loop().AdvanceTime(30000);
        Serve(work);
    }
    RawClient idle(port);
    ASSERT_TRUE(idle.connected);
    WaitForLog("accepted requestid=24");
    {
        Background work([&] { EXPECT_TRUE(idle.Closed()); });
        Loop().AdvanceTime(10000);
        Serve(work);
    }
    EXPECT_EQ(Form().ListeningPort(), port);
}

TEST_F(ServerTest, APeerBeyondTheLimitWaitsForAPlaceThatASilentPeerGivesUp)
{
    Configure("<MaxConnections>1</MaxConnections><CrowdedIdleMs>500</CrowdedIdleMs>"
              "<AllowedPeers>127.0.0.1; ::1</AllowedPeers>");
    ASSERT_NO_FATAL_FAILURE(Open());
    RawClient first(port);
    ASSERT_TRUE(first.connected);
    WaitForLog("accepted requestid=1");
    std::string second;
    {
        // The system completes the handshake: the peer waits in the listening queue before the
        // clock moves.
        RawClient client(port);
        ASSERT_TRUE(client.connected);
        ASSERT_TRUE(client.Send("CMD=GETLAYERSZY6834"));
        Background work([&] { second = client.ReadReply(); });
        // The second peer waits unanswered while the first holds the one place...
        Loop().RunUntil([] { return false; }, 200);
        EXPECT_FALSE(Logged("accepted requestid=2"));
        EXPECT_EQ(second, "");
        // ...until the first has been silent for the crowded wait while it waited.
        Loop().AdvanceTime(750);
        Serve(work);
    }
    EXPECT_EQ(second, LayerList() + "ZY6834");
    EXPECT_TRUE(first.Closed());
    EXPECT_TRUE(Logged("idle connection closed while others wait: requestid=1"));
}

TEST_F(ServerTest, APeerNotAllowedIsClosedAtOnce)
{
    Configure("<AllowedPeers>10.1.2.3</AllowedPeers>");
    ASSERT_NO_FATAL_FAILURE(Open());
    bool closed = false;
    {
        Background work([&] {
            RawClient client(port);
            closed = client.Closed();
        });
        Serve(work);
    }
    EXPECT_TRUE(closed);
    EXPECT_NE(LogLines().back().find("refused peer 127.0.0.1: not among the allowed peers"),
              std::string::npos);
}

// A document's configuration never opens the server to other machines: only the user's own
// choice (the host's command line) does, and then the log warns with the address.
TEST_F(ServerTest, OnlyTheUsersOwnChoiceListensBeyondThisMachine)
{
    struct Case {
        std::string configured;
        std::optional<platform::net::ListenChoice> chosen;
        std::string listened;
        std::string logged;
    };
    const std::string warning = "WARNING: the server listens on 0.0.0.0, where other machines "
                                "can reach it and its data.";
    const std::vector<Case> cases = {
        {"0.0.0.0", std::nullopt, "127.0.0.1",
         "The configuration asks the server to listen on 0.0.0.0; it listens on 127.0.0.1 only: "
         "listening beyond this machine needs the user's own choice (plotvane --listen "
         "0.0.0.0)."},
        {"127.0.0.2", std::nullopt, "127.0.0.2", ""},
        {"", platform::net::ListenChoice{"0.0.0.0", std::nullopt}, "0.0.0.0", warning},
        {"10.1.2.3", platform::net::ListenChoice{"0.0.0.0", std::nullopt}, "0.0.0.0", warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        if (app)
            app->Shutdown();
        platform::net::ChooseListen(c.chosen);
        Configure(c.configured.empty() ? "" : "<BindAddress>" + c.configured + "</BindAddress>");
        ASSERT_NO_FATAL_FAILURE(Open());
        platform::net::ChooseListen(std::nullopt);
        ASSERT_EQ(Form().ListeningPort(), port);
        EXPECT_EQ(Form().State().server->Limits().bindAddress, c.listened);
        if (!c.logged.empty()) {
            EXPECT_TRUE(Logged(c.logged)) << c.logged;
        }
        EXPECT_EQ(Logged("WARNING: the server listens"), c.logged == warning);
        Form().Unload();
    }
    // A name is no address: the start-up says so, nothing listens, and the command fails.
    if (app)
        app->Shutdown();
    Configure("<BindAddress>localhost</BindAddress>");
    ui().AnswerMessageBox(platform::ui::kOk,
                          "3, \"localhost\" is not a numeric IPv4 or IPv6 address to listen on.");
    platform::sys::OutputRun run; // the classes exist: it holds the document's save only
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
    EXPECT_EQ(run.Reason(), "3, \"localhost\" is not a numeric IPv4 or IPv6 address to listen on.");
    EXPECT_EQ(Form().ListeningPort(), 0);
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

/// A window's face with its user, who says Yes to every question and records them.
class WindowUser final : public platform::ui::UiDriver
{
  public:
    int MessageBox(const platform::ui::MessageBoxRequest& request) override
    {
        asked.push_back(request.prompt);
        return answer;
    }
    std::optional<std::string> InputBox(const platform::ui::InputBoxRequest&) override
    {
        return std::nullopt;
    }
    void FormShown(platform::ui::Form&, bool) override {}
    std::optional<platform::ui::FileDialogResult>
    FileDialog(const platform::ui::FileDialogRequest&) override
    {
        return std::nullopt;
    }
    std::optional<std::int32_t> ColorDialog(const platform::ui::ColorDialogRequest&) override
    {
        return std::nullopt;
    }
    std::optional<platform::ui::FontChoice> FontDialog(const platform::ui::FontChoice&) override
    {
        return std::nullopt;
    }
    std::optional<platform::ui::BrowseResult> Browse(const platform::ui::BrowseRequest&) override
    {
        return std::nullopt;
    }
    std::optional<platform::ui::PrinterChoice>
    PrinterDialog(const platform::ui::PrinterChoice&) override
    {
        return std::nullopt;
    }
    void PrintForm(platform::ui::Form&, const platform::ui::PrintJob&) override {}
    std::optional<std::size_t> PopupMenu(const platform::ui::PopupRequest&) override
    {
        return std::nullopt;
    }
    int answer = platform::ui::kYes;
    std::vector<std::string> asked;
};

// In a window, the user who is asked decides whether the document's wider address is used.
TEST_F(ServerTest, InAWindowTheUserIsAskedBeforeTheServerListensBeyondThisMachine)
{
    for (const int answer : {platform::ui::kYes, platform::ui::kNo}) {
        SCOPED_TRACE(answer);
        if (app)
            app->Shutdown();
        Configure("<BindAddress>0.0.0.0</BindAddress>");
        auto user = std::make_shared<WindowUser>();
        user->answer = answer;
        const auto headless = platform::ui::SetActiveDriver(user);
        ASSERT_NO_FATAL_FAILURE(Open());
        platform::ui::SetActiveDriver(headless);
        ASSERT_EQ(user->asked.size(), 1u);
        EXPECT_EQ(user->asked[0],
                  "The map document's configuration asks the server to listen on 0.0.0.0, where "
                  "other machines can reach it and its data. Listen there?");
        EXPECT_EQ(Form().State().server->Limits().bindAddress,
                  answer == platform::ui::kYes ? "0.0.0.0" : "127.0.0.1");
        Form().Unload();
    }
}

TEST_F(ServerTest, ThePortRuleOfTheCommand)
{
    struct Case {
        std::string text;
        std::int16_t port;
    };
    for (const auto& [text, expected] : std::vector<Case>{{"", 1225},
                                                          {"abc", 1225},
                                                          {"32000", 1225},
                                                          {"80", 1225},
                                                          {"1023", 1225},
                                                          {"1024", 1024},
                                                          {"1025", 1025},
                                                          {"31999", 31999},
                                                          {"2000.6", 2001},
                                                          {"2000.5", 2000}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CommandPort(text), expected);
    }
    EXPECT_THROW(CommandPort("-40000"), platform::Error);
}

TEST_F(ServerTest, APortTakenByAnotherProgramIsToldAndNothingListens)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    Configure();
    ui().AnswerMessageBox(platform::ui::kOk);
    // The run the command line makes around the command: the start that failed fails it, so
    // nothing serves and the run ends at once. The server's classes are there before it.
    MakeServerClasses();
    platform::sys::OutputRun run;
    ASSERT_NO_FATAL_FAILURE(Open());
    ::close(holder);
    EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
    EXPECT_NE(run.Reason().find("Address already in use"), std::string::npos) << run.Reason();
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_NE(ui().MessageBoxes()[0].text.find("127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << ui().MessageBoxes()[0].text;
    EXPECT_NE(ui().MessageBoxes()[0].text.find("Address already in use"), std::string::npos);
    EXPECT_EQ(Form().ListeningPort(), 0);
    EXPECT_FALSE(Form().Visible());
}

} // namespace
} // namespace basin::server

namespace basin::server
{
namespace
{

using namespace testing_support;

TEST_F(ServerTest, TheLogsMenuSavesCopiesAndClearsTheLines)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    auto& form = Form();
    const auto menu = [&](const std::string& entry) {
        ui().AnswerPopupMenu(entry);
        platform::ui::FormScript("frmSocket").RightClick("lstResults").Apply(form);
    };
    form.LogMessage("a span", platform::sys::Timer() - 90);
    form.LogMessage("no span", -1);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"0:Listening on port " + std::to_string(port) + kStamp,
                                        "1:a span" + kStamp + " dt=90.000", "2:no span" + kStamp}));
    EXPECT_EQ(form.Caption(), "3 processing/msg exchanges.");

    // Saved into the user's log folder, named after the day and the second.
    const std::string path = platform::sys::LogPath() + "WSH20271128221.log";
    ui().AnswerMessageBox(platform::ui::kOk, "Results printed to log in " + path);
    menu("Save2LogFile");
    std::ifstream saved(path, std::ios::binary);
    std::stringstream text;
    text << saved.rdbuf();
    const std::string all = LogLines()[0] + "\r\n" + LogLines()[1] + "\r\n" + LogLines()[2];
    EXPECT_EQ(text.str(), all + "\r\n");

    form.lstResults.SetListIndex(1);
    menu("Copy2Clipboard");
    EXPECT_EQ(ui().ClipboardText(), LogLines()[1]);
    menu("CopyAll2Clipboard");
    EXPECT_EQ(ui().ClipboardText(), all);

    // Clearing asks first; No keeps the lines, Yes leaves them on the clipboard.
    ui().SetClipboardText("");
    ui().AnswerMessageBox(platform::ui::kNo, "Confirm to clear 3 items on the message box");
    menu("Clear");
    EXPECT_EQ(form.lstResults.ListCount(), 3);
    ui().AnswerMessageBox(platform::ui::kYes, "Confirm to clear 3 items on the message box");
    menu("Clear");
    EXPECT_EQ(form.lstResults.ListCount(), 0);
    EXPECT_EQ(ui().ClipboardText(), all);
    EXPECT_EQ(form.Caption(), "3 processing/msg exchanges.");
    form.LogMessage("again", -1);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"0:again" + kStamp});

    // The list keeps the last lines of a long run.
    for (int i = 1; i <= 12000; ++i)
        form.LogMessage("line " + std::to_string(i), -1);
    EXPECT_GE(form.lstResults.ListCount(), 10000);
    EXPECT_LE(form.lstResults.ListCount(), 11000);
    const int last = form.lstResults.ListCount() - 1;
    EXPECT_EQ(form.lstResults.List(last), std::to_string(last) + ":line 12000" + kStamp);

    // An empty list saves nothing and says nothing; Close ends the server.
    form.lstResults.Clear();
    menu("Save2LogFile");
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    menu("Close");
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(form.ListeningPort(), 0);
    RawClient late(port);
    EXPECT_FALSE(late.connected);
}

// A request of megabytes is logged as its start and its length, on both of its lines; the list
// keeps the last lines within its bytes, numbered as ever.
TEST_F(ServerTest, TheLogHoldsAStartOfALongRequestAndBoundsItsBytes)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string request = "CMD=GETLAYERS|PAD=" + std::string(3 << 20, 'x');
    std::string reply;
    {
        Background work([&] {
            RawClient client(port);
            client.Send(request + "ZY6834");
            reply = client.ReadReply();
        });
        Serve(work);
    }
    EXPECT_EQ(reply, LayerList() + "ZY6834");
    const std::string start = request.substr(0, frmSocket::kMaxLogTextBytes - 64) + "... (" +
                              std::to_string(request.size()) + " bytes)";
    EXPECT_TRUE(LoggedExactly(start + kStamp));
    for (const auto& line : LogLines())
        EXPECT_LT(line.size(), frmSocket::kMaxLogTextBytes + 64) << line.substr(0, 80);

    // Lines of 3 kB each, 15 MB in all: the oldest go, the last stay whole.
    auto& form = Form();
    const std::string text(3000, 'y');
    for (int i = 0; i < 5000; ++i)
        form.LogMessage(std::to_string(i) + text, -1);
    std::size_t bytes = 0;
    for (const auto& line : LogLines())
        bytes += line.size();
    EXPECT_LE(bytes, frmSocket::kMaxLogBytes);
    EXPECT_GT(bytes, frmSocket::kMaxLogBytes / 2);
    const int last = form.lstResults.ListCount() - 1;
    EXPECT_EQ(form.lstResults.List(last),
              std::to_string(last) + ":" + frmSocket::LogExcerpt("4999" + text) + kStamp);
    EXPECT_EQ(frmSocket::LogExcerpt("4999" + text).substr(0, 8), "4999yyyy");
    EXPECT_TRUE(frmSocket::LogExcerpt("4999" + text).ends_with("... (3004 bytes)"));
}

} // namespace
} // namespace basin::server

namespace basin::server
{
namespace
{

using namespace testing_support;

std::string Function(const std::string& name, const std::string& params)
{
    return "<QvFunction TagName=\"" + name + "\" Name=\"" + name + "\">" + params +
           "</QvFunction>\n";
}

TEST_F(ServerTest, TheStartUpReadsItsSettingsWithTheirDefaults)
{
    struct Case {
        std::string wshParams, global;
        bool ignoreNoData;
        std::string regionPct, undefinedId, undefinedPct;
        std::int16_t snap;
        double search;
    };
    const std::string units = "<DataPath>" + (Folder() / "units").string() + "</DataPath>";
    const std::vector<Case> cases = {
        {"", units, true, "0.5", "363", "5", 6, 0.5},
        {"<IGNORENODATA> 0 </IGNORENODATA><RegionThresholdPct>-1</RegionThresholdPct>"
         "<UndefinedRegionID>  </UndefinedRegionID><UndefinedRegionThresholdPct>x"
         "</UndefinedRegionThresholdPct>",
         units + "<SnapToleranceNumCells>x</SnapToleranceNumCells>", false, "0.5", "363", "5", 6,
         0.5},
        {"<IGNORENODATA>no</IGNORENODATA><RegionThresholdPct>0</RegionThresholdPct>"
         "<UndefinedRegionID>12</UndefinedRegionID><UndefinedRegionThresholdPct>2.5"
         "</UndefinedRegionThresholdPct>",
         units + "<SnapToleranceNumCells>3</SnapToleranceNumCells><SearchToleranceNumCells>1.5"
                 "</SearchToleranceNumCells>",
         true, "0", "12", "2.5", 3, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wshParams + c.global);
        // Each configuration on a host of its own: the framework reads its file once.
        if (app)
            app->Shutdown();
        Configure({}, Function("WshParams", c.wshParams) +
                          Function("GlobalPointDelineation", c.global));
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(Form().ListeningPort(), port);
        const ServerState& state = Form().State();
        EXPECT_EQ(state.settings.ignoreNoData, c.ignoreNoData);
        EXPECT_EQ(state.extractParams->bIgnoreNoData, c.ignoreNoData);
        EXPECT_EQ(state.settings.regionThresholdPct, c.regionPct);
        EXPECT_EQ(state.settings.undefinedRegionId, c.undefinedId);
        EXPECT_EQ(state.settings.undefinedRegionThresholdPct, c.undefinedPct);
        EXPECT_EQ(state.settings.snapToleranceNumCells, c.snap);
        EXPECT_EQ(state.settings.searchToleranceNumCells, c.search);
        EXPECT_EQ(state.settings.dataPath, (Folder() / "units").string() + "/");
        EXPECT_EQ(state.settings.databasePath, frmSocket::GetAppFolder() + "QuiverelDb.mdb");
        EXPECT_EQ(state.settings.databasePassword, "");
    }
}

TEST_F(ServerTest, ADataPathThatIsNoFolderIsAskedForAndWithoutAnAnswerNothingListens)
{
    const std::string missing = (Folder() / "nowhere").string();
    Configure({}, Function("GlobalPointDelineation", "<DataPath>" + missing + "</DataPath>"));
    ui().AnswerBrowseCancel();
    ui().AnswerMessageBox(platform::ui::kOk, missing + "/ is not a valid DataPath.");
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(Form().ListeningPort(), 0);
    EXPECT_FALSE(Form().IsLoaded());
    {
        // The command's run fails with what the user was told, although the start-up is a run
        // of its own.
        platform::sys::OutputRun run;
        ui().AnswerBrowseCancel();
        ui().AnswerMessageBox(platform::ui::kOk, missing + "/ is not a valid DataPath.");
        Click();
        EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
        EXPECT_EQ(run.Reason(), missing + "/ is not a valid DataPath.");
        EXPECT_EQ(Form().ListeningPort(), 0);
    }

    // The folder chosen is kept and written back into the configuration.
    ui().AnswerBrowse({(Folder() / "units").string()});
    Click();
    ASSERT_EQ(Form().ListeningPort(), port);
    EXPECT_EQ(Form().State().settings.dataPath, (Folder() / "units").string() + "/");
    EXPECT_EQ(manager->GetFunctionParam(params::Basinkit9Context::Instance().sConfigName,
                                        "GlobalPointDelineation", "DataPath"),
              (Folder() / "units").string() + "/");
}

TEST_F(ServerTest, TheWatershedFieldsFollowTheConfiguredParameterFieldsInTheirOrder)
{
    std::vector<std::string> fixed = {"RELATEDOIDS", "NERINID", "DRAINID", "Description", "Name",
                                      "GlobalWshd",  "Q1_5",    "Q2",      "Q2_33",       "Q5",
                                      "Q10",         "Q25",     "Q50",     "Q100",        "Q200",
                                      "Q500",        "Qa"};
    for (const char* month :
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        for (const char* duration : {"_Q20", "_Q50", "_Q80"})
            fixed.push_back(std::string(month) + duration);
    std::vector<std::string> configured = {"ELEVFT", "NERINID"};
    for (const auto& name : fixed)
        if (name != "NERINID")
            configured.push_back(name);
    struct Case {
        std::string wshParams;
        std::vector<std::string> tags;
    };
    for (const auto& [wshParams, tags] : std::vector<Case>{
             {"", fixed},
             {"<QvFields TagName=\"QvFields\"><QvField TagName=\"ELEVFT\" Name=\"ELEVFT\" "
              "Type=\"3\" Required=\"0\"/><QvField TagName=\"NERINID\" Name=\"NID\" "
              "Type=\"1\"/></QvFields>",
              configured}}) {
        SCOPED_TRACE(wshParams);
        if (app)
            app->Shutdown();
        Configure({}, Function("WshParams", wshParams));
        ASSERT_NO_FATAL_FAILURE(Open());
        const auto& fields = *Form().State().watershedFields;
        EXPECT_EQ(fields.GetTagNames(), tags);
        for (const auto& field : fields)
            EXPECT_TRUE(field->Required()) << field->TagName();
        EXPECT_EQ(fields.GetQvFieldByTagName("RELATEDOIDS")->FieldType(), 4);
        EXPECT_EQ(fields.GetQvFieldByTagName("GlobalWshd")->FieldType(), 1);
        const auto dec = fields.GetQvFieldByTagName("Dec_Q80");
        EXPECT_EQ(dec->FieldType(), 3);
        EXPECT_EQ(dec->FieldWidth(), 14);
        EXPECT_EQ(dec->Decimals(), 2);
    }
    // The configured definition of a fixed tag wins.
    EXPECT_EQ(Form().State().watershedFields->GetQvFieldByTagName("NERINID")->Name(), "NID");
}

TEST_F(ServerTest, TheStartUpBindsTheServersLayersOrSaysWhatIsMissing)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    const ServerState& state = Form().State();
    ASSERT_TRUE(state.watershedClass && state.pointClass && state.unitClass && state.edgeClass);
    EXPECT_EQ(state.watershedClass->Name(), "GlobalWatershed");
    EXPECT_EQ(state.unitNameField, "Name"); // the definition's name, found in any case
    EXPECT_EQ(state.unitNameIndex, state.unitClass->FindField("NAME"));
    // What the handlers fill in themselves is not asked of the class.
    for (const char* tag : {"NERINID", "NAME", "DESCRIPTION", "GLOBALWSHD"})
        EXPECT_FALSE(state.layers->GetQvLayerByTagName("GlobalWatershed")
                         ->Fields()
                         ->GetQvFieldByTagName(tag)
                         ->Required())
            << tag;
    app->Shutdown();
    Form().Unload();

    // Without the units' edges in the map, or without the units' name field.
    ui().AnswerMessageBox(platform::ui::kOk, "CUEdge is not a valid CUEdge layer.");
    ASSERT_NO_FATAL_FAILURE(Open({"CUEdge"}));
    EXPECT_EQ(Form().ListeningPort(), 0);
    app->Shutdown();
    std::filesystem::remove(Folder() / "server.gpkg");
    MakeServerClasses(false);
    ui().AnswerMessageBox(platform::ui::kOk, "Name is not found in CUPolygon");
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Form().ListeningPort(), 0);
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

} // namespace
} // namespace basin::server
