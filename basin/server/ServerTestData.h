// The server under test: the library's configuration, the host with its map, the command's
// click, and plain blocking clients on loopback that run on threads of their own while the
// test's thread runs the host's event loop.
#pragma once

#include "basin/params/ParamsTestData.h"
#include "basin/params/modConst.h"
#include "basin/server/ServerState.h"
#include "basin/server/WSHSocket.h"
#include "basin/server/frmSocket.h"
#include "framework/ILayerRequestDialog.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/DateTime.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/DataLayer.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/outside/QrfTestDatabase.h"
#include "platform/sys/SysContext.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/HeadlessDriver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace basin
{
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::server::testing_support
{

/// A port nobody listens on at the moment, among those the server's port rule keeps (1025 to
/// 31999). Test processes side by side (ctest's, or copies of one binary) each take their ports
/// from a block of their own, held by a lock on the block's file until the process ends: two
/// processes that each found a port free and then listened on it would otherwise race for it.
inline std::uint16_t FreePort()
{
    constexpr unsigned kFirst = 1025, kBlockSize = 100, kBlocks = (32000 - kFirst) / kBlockSize;
    static int held = -1; // the lock of the block in use
    static unsigned block = 0, next = kBlockSize;
    const auto isFree = [](std::uint16_t candidate) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(candidate);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return free;
    };
    const auto takeBlock = [&](unsigned from) {
        for (unsigned i = 0; i < kBlocks; ++i) {
            const unsigned candidate = (from + i) % kBlocks;
            const auto path = std::filesystem::temp_directory_path() /
                              ("qv-test-ports-" + std::to_string(candidate) + ".lock");
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                if (held >= 0)
                    ::close(held);
                held = fd;
                block = candidate;
                next = 0;
                return true;
            }
            ::close(fd);
        }
        return false;
    };
    for (unsigned blocks = 0; blocks <= kBlocks; ++blocks) {
        while (next < kBlockSize) {
            const auto candidate = std::uint16_t(kFirst + block * kBlockSize + next++);
            if (isFree(candidate))
                return candidate;
        }
        if (!takeBlock(held < 0 ? unsigned(::getpid()) % kBlocks : block + 1))
            break;
    }
    return 0;
}

/// A client as a web service writes one: blocking calls, waiting at most 20 s for anything.
class RawClient
{
  public:
    explicit RawClient(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{20, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    /// False when the peer stopped taking bytes (it closed the connection).
    bool Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(std::size_t(n));
        }
        return true;
    }
    void ShutdownSending() { ::shutdown(m_fd, SHUT_WR); }
    /// What arrives up to and with the count-th terminator; up to the end of the stream (or the
    /// wait's end) when they do not come.
    std::string ReadReply(int count = 1)
    {
        std::string reply;
        char buffer[4096];
        const auto terminators = [&] {
            int n = 0;
            for (auto at = reply.find("ZY6834"); at != std::string::npos;
                 at = reply.find("ZY6834", at + 1))
                ++n;
            return n;
        };
        while (terminators() < count) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ended = true;
                break;
            }
            reply.append(buffer, std::size_t(n));
        }
        return reply;
    }
    /// True when the server closed the connection (the end of the stream comes).
    bool Closed()
    {
        char byte;
        return ::recv(m_fd, &byte, 1, 0) == 0;
    }
    /// Whether the end of the stream (or a reset) comes within the wait, nothing else read.
    bool ClosedWithin(std::chrono::milliseconds wait)
    {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, int(wait.count())) <= 0)
            return false;
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
    /// Leaves at once, resetting the connection (what it had not read is thrown away).
    void Reset()
    {
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(m_fd);
        m_fd = -1;
    }

    bool connected = false;
    bool ended = false;

  private:
    int m_fd = -1;
};

/// Runs work on a thread of its own while the host's loop runs on this one; the end of the work
/// wakes the loop (a byte on a pipe the loop watches).
class Background
{
  public:
    explicit Background(std::function<void()> work)
    {
        [[maybe_unused]] const int made = ::pipe(m_wake);
        m_thread = std::thread([this, work = std::move(work)] {
            work();
            done = true;
            [[maybe_unused]] const auto written = ::write(m_wake[1], "x", 1);
        });
    }
    ~Background()
    {
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    int WakeFd() const { return m_wake[0]; }
    std::atomic<bool> done{false};

  private:
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

/// The framework's layer dialog as a user answers it who picks, for each input, the map layer
/// named after its tag (the region rasters, not in the map, stay unset).
class AcceptingLayerDialog final : public framework::ILayerRequestDialog
{
  public:
    bool ShowLayerForm(framework::QvProgWorkMgr&, framework::QvLayers& layers,
                       framework::common::dCollection&, const platform::com::ObjectPtr&,
                       std::string&) override
    {
        ++shown;
        for (const auto& layer : layers) {
            const auto& candidates = layer->CandidateLayers();
            if (layer->pLayer() || !candidates)
                continue;
            for (const auto& candidate : *candidates)
                if (candidate->pLayer() && candidate->pLayer()->Name() == layer->TagName()) {
                    layer->SetpLayer(candidate->pLayer());
                    break;
                }
        }
        return true;
    }
    std::int16_t CreateMissingOutput(framework::QvProgWorkMgr&, framework::QvLayer&,
                                     std::shared_ptr<platform::gdb::Workspace>&,
                                     const std::shared_ptr<platform::gdb::Workspace>&,
                                     std::string&) override
    {
        return 1;
    }
    int shown = 0;
};

class ServerTest : public params::testing_support::HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        RegisterBasinkit9(platform::com::ComponentRegistry::Instance());
        // 1 January 2027, 7:50:21 AM.
        platform::sys::SysContext::Instance().fixedNow =
            platform::com::MakeDate({2027, 1, 1, 7, 50, 21});
        port = FreePort();
    }
    void TearDown() override
    {
        if (auto form = params::Basinkit9Context::Instance().forms.Default<frmSocket>())
            form->Unload();
        HostTest::TearDown();
    }

    /// The library's configuration with the function OpenSocket holding these settings
    /// (PortNumber is the test's port unless given) and the other functions as given.
    /// GlobalPointDelineation names the folder "units" of the test's folder as DataPath unless
    /// the functions give it.
    void Configure(const std::string& openSocket = {}, std::string functions = {})
    {
        const auto lib = Folder() / "lib";
        std::filesystem::create_directories(lib);
        std::filesystem::create_directories(Folder() / "units");
        if (functions.find("GlobalPointDelineation") == std::string::npos)
            functions += "<QvFunction TagName=\"GlobalPointDelineation\" "
                         "Name=\"GlobalPointDelineation\"><DataPath>" +
                         (Folder() / "units").string() + "</DataPath></QvFunction>\n";
        params::Basinkit9Context::Instance().sDllPath = lib.string() + "/";
        // The regression database the start-up opens by default.
        if (!std::filesystem::exists(lib / "QuiverelDb.sqlite"))
            platform::outside::testing_support::WriteRegressionDatabase(
                (lib / "QuiverelDb.sqlite").string());
        const std::string portSetting =
            openSocket.find("<PortNumber>") == std::string::npos
                ? "<PortNumber>" + std::to_string(port) + "</PortNumber>"
                : std::string();
        std::ofstream(lib / "QuellithTools.xml")
            << "<?xml version=\"1.0\"?>\n<QuellithTools>\n  <ProgParams>\n"
               "    <VectorLocation></VectorLocation>\n    <RasterLocation></RasterLocation>\n"
               "    <Debug>0</Debug>\n    <QvFunctions>\n"
               "      <QvFunction TagName=\"OpenSocket\" Name=\"OpenSocket\">"
            << portSetting << openSocket << "</QvFunction>\n"
            << functions << "    </QvFunctions>\n  </ProgParams>\n</QuellithTools>\n";
    }

    /// The workspace of the server's classes: the GeoPackage "server.gpkg", or the multi-user
    /// database a test sets.
    std::string ServerPath() const
    {
        return serverConnection.empty() ? (Folder() / "server.gpkg").string() : serverConnection;
    }

    /// The server's classes in the server's workspace: the output classes with every
    /// field the start-up asks for, and unless left out the units with their NAME, their edges
    /// and junctions.
    void MakeServerClasses(bool unitNames = true, bool withUnits = true)
    {
        namespace gdb = platform::gdb;
        namespace geometry = platform::geometry;
        auto workspace = gdb::Workspace::Create(ServerPath());
        const auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        const auto make = [&](const std::string& name, geometry::GeometryType type,
                              std::vector<gdb::Field> extra) {
            std::vector<gdb::Field> fields{gdb::Field::MakeOid(),
                                           gdb::Field::MakeShape(type, false, false, sr)};
            fields.insert(fields.end(), extra.begin(), extra.end());
            workspace->CreateFeatureClass(name, gdb::Fields(fields));
        };
        std::vector<gdb::Field> watershed;
        for (const char* text : {"RELATEDOIDS", "Description", "Name"})
            watershed.push_back(gdb::Field::Make(text, gdb::FieldType::String, 50));
        for (const char* number : {"NERINID", "DRAINID", "GlobalWshd"})
            watershed.push_back(gdb::Field::Make(number, gdb::FieldType::Integer));
        for (const char* flow :
             {"Q1_5", "Q2", "Q2_33", "Q5", "Q10", "Q25", "Q50", "Q100", "Q200", "Q500", "Qa"})
            watershed.push_back(gdb::Field::Make(flow, gdb::FieldType::Double, 14, 2));
        for (const char* month :
             {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
            for (const char* duration : {"_Q20", "_Q50", "_Q80"})
                watershed.push_back(
                    gdb::Field::Make(std::string(month) + duration, gdb::FieldType::Double, 14, 2));
        make("GlobalWatershed", geometry::GeometryType::Polygon, watershed);
        make("GlobalWatershedPoint", geometry::GeometryType::Point,
             {gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
              gdb::Field::Make("NAME", gdb::FieldType::String, 25),
              gdb::Field::Make("DESCRIPTION", gdb::FieldType::String, 50)});
        if (!withUnits)
            return;
        make("CUPolygon", geometry::GeometryType::Polygon,
             {gdb::Field::Make(unitNames ? "NAME" : "LABEL", gdb::FieldType::String, 25)});
        make("CUEdge", geometry::GeometryType::Polyline, {});
        make("CUJunction", geometry::GeometryType::Point, {});
    }

    /// Starts the host with a map of the server's layers (kServerLayers, named after their
    /// classes) and clicks "Open Socket".
    void Open(const std::vector<std::string>& leaveOut = {})
    {
        // A multi-user database's classes are made by the test.
        if (serverConnection.empty() && !std::filesystem::exists(ServerPath()))
            MakeServerClasses();
        ASSERT_NO_FATAL_FAILURE(StartHost());
        manager->SetLayerDialog(layerDialog);
        auto map = app->Document()->FocusMap();
        // A layer added goes on top: the last added is the first of the map.
        for (auto name = kServerLayers.rbegin(); name != kServerLayers.rend(); ++name)
            if (std::find(leaveOut.begin(), leaveOut.end(), *name) == leaveOut.end())
                map->AddLayer(platform::host::MakeDataLayer(ServerPath(), *name, *name));
        for (const auto& layer : extraLayers)
            map->AddLayer(layer);
        app->SaveDocument(Folder() / "server.qmd");
        // A new host: the library binds its framework anew.
        params::Basinkit9Context::Instance().bFrameworkBound = false;
        // The output classes are looked for in the multi-user database.
        if (!serverConnection.empty()) {
            ASSERT_NO_FATAL_FAILURE(TargetOutputsTo(ServerPath()));
        }
        Click();
    }
    /// The GETLAYERS reply for the map of Open.
    std::string LayerList() const
    {
        std::string list = kNow;
        for (std::size_t i = 0; i < kServerLayers.size(); ++i)
            list += "<BR>" + std::to_string(i) + "=" + kServerLayers[i];
        return list + "<br>" + kNow;
    }
    const std::vector<std::string> kServerLayers = {"GlobalWatershed", "GlobalWatershedPoint",
                                                    "CUPolygon", "CUEdge", "CUJunction"};
    void Click()
    {
        auto command = std::make_shared<WSHSocket>();
        command->OnCreate(app);
        command->OnClick();
    }

    /// Binds the library to its configuration (as its commands do at their first click) and
    /// makes the database the configuration's output location, for the map too.
    void TargetOutputsTo(const std::filesystem::path& database)
    {
        auto& context = params::Basinkit9Context::Instance();
        if (!context.bFrameworkBound) {
            ASSERT_TRUE(
                params::modConst::BindFramework(*app, params::modConst::kConfigurationFile));
            context.bFrameworkBound = true;
        }
        const std::string config = context.sConfigName;
        manager->SetVectorLocation(config, database.string());
        manager->SetVectorLocation(config, database.string(),
                                   manager->GetElementName(app->Document()->FocusMap().get()));
    }

    frmSocket& Form() { return *params::Basinkit9Context::Instance().forms.Default<frmSocket>(); }
    platform::ui::EventLoop& Loop() { return ui().Loop(); }
    /// Runs the host's loop until the work on the other threads is done.
    void ServeAll(const std::vector<Background*>& works)
    {
        std::vector<int> watches;
        for (auto* work : works)
            watches.push_back(Loop().WatchFd(work->WakeFd(), platform::ui::EventLoop::kReadable,
                                             [](unsigned) {}));
        const bool done = Loop().RunUntil(
            [&] {
                return std::all_of(works.begin(), works.end(),
                                   [](auto* work) { return work->done.load(); });
            },
            30000);
        for (const int watch : watches)
            Loop().UnwatchFd(watch);
        ASSERT_TRUE(done);
    }
    void Serve(Background& work) { ServeAll({&work}); }
    std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < Form().lstResults.ListCount(); ++i)
            lines.push_back(Form().lstResults.List(i));
        return lines;
    }

    /// Whether a line of the log, after its number, starts with the text.
    bool Logged(const std::string& text)
    {
        for (const auto& line : LogLines())
            if (line.compare(line.find(':') + 1, text.size(), text) == 0)
                return true;
        return false;
    }
    /// Whether a line of the log, after its number, is the text.
    bool LoggedExactly(const std::string& text)
    {
        for (const auto& line : LogLines())
            if (line.substr(line.find(':') + 1) == text)
                return true;
        return false;
    }
    void WaitForLog(const std::string& text)
    {
        ASSERT_TRUE(Loop().RunUntil([&] { return Logged(text); }, 20000)) << text;
    }
    /// Runs the loop until the server holds that many bytes that make no request yet.
    void WaitForBufferedBytes(std::size_t bytes)
    {
        ASSERT_TRUE(
            Loop().RunUntil([&] { return Form().State().server->BufferedBytes() == bytes; }, 20000))
            << Form().State().server->BufferedBytes() << " bytes held, not " << bytes;
    }

    /// Layers Open adds on top of the server's own (region rasters, say).
    std::vector<std::shared_ptr<platform::host::Layer>> extraLayers;
    /// The connection file of a multi-user database holding the server's classes ("": the
    /// GeoPackage).
    std::string serverConnection;
    std::shared_ptr<AcceptingLayerDialog> layerDialog = std::make_shared<AcceptingLayerDialog>();
    std::uint16_t port = 0;
    const std::string kStamp = " :1/1/2027 @7:50:21 AM";
    const std::string kNow = "1/1/2027 7:50:21 AM";
};

} // namespace basin::server::testing_support
