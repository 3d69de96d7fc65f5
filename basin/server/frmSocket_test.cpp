// The server's wire behaviour, driven as its clients drive it: the connector of the same
// process, and blocking clients on loopback.
#include "basin/params/ExtractParams.h"
#include "basin/server/ServerState.h"
#include "basin/server/ServerTestData.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/gdb/FeatureClass.h"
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

    // A client that sends no end mark is answered once it pauses; the clock is the loop's.
    std::string legacy;
    {
        Background work([&] {
            RawClient client(port);
            client.Send("CMD=GETLAYERS");
            legacy = client.ReadReply();
        });
        WaitForLog("accepted requestid=2");
        Loop().RunUntil([] { return false; }, 200); // the bytes arrive
        EXPECT_EQ(legacy, "");
        Loop().AdvanceTime(100);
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

    // The half request times out 30 s after its first byte; the idle one after 300 s.
    RawClient idle(port);
    ASSERT_TRUE(idle.connected);
    WaitForLog("accepted requestid=24");
    {
        Background work([&] {
            EXPECT_EQ(half.ReadReply(),
                      "WARNING=Socket error: ErrNumber= 20001ErrDesc= The request was not complete "
                      "30 seconds after its first byte.");
        });
        Loop().AdvanceTime(30000);
        Serve(work);
    }
    {
        Background work([&] { EXPECT_TRUE(idle.Closed()); });
        Loop().AdvanceTime(300000);
        Serve(work);
    }
    EXPECT_EQ(Form().ListeningPort(), port);
}

TEST_F(ServerTest, AConnectionBeyondTheLimitIsRefusedWithTheErrorReply)
{
    Configure("<MaxConnections>1</MaxConnections><AllowedPeers>127.0.0.1; ::1</AllowedPeers>");
    ASSERT_NO_FATAL_FAILURE(Open());
    RawClient first(port);
    ASSERT_TRUE(first.connected);
    std::string second;
    {
        Background work([&] {
            RawClient client(port);
            second = client.ReadReply();
        });
        Serve(work);
    }
    EXPECT_EQ(second, "WARNING=Socket error: ErrNumber= 20001ErrDesc= The server serves at most 1 "
                      "connections at once.");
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
    // nothing serves and the run ends at once.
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
