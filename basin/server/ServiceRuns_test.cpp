// The watershed server as a user runs it: a plotvane process of its own on the plugin folder and
// configuration as shipped, serving a document made with "plotvane new" and "add" on data made
// by GDAL's tools and the terrain chain (a window of the demo DEM); raw socket clients on threads
// of the test; the store read back after each reply by ogrinfo, a process of its own; the server
// killed (SIGKILL) between requests and in the middle of one, then started again.
#include "basin/server/ServerTestData.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/ProcessUse.h"
#include "platform/testkit/Sanitizer.h"
#include "platform/testkit/SourceTree.h"
#include "platform/testkit/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gdal.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#ifdef QV_PLOTVANE

namespace basin::server
{
namespace
{

namespace fs = std::filesystem;
using platform::testkit::ChildOptions;
using platform::testkit::ChildProcess;
using platform::testkit::ChildResult;
using testing_support::RawClient;
using namespace std::chrono_literals;

constexpr const char* kUnit = "Trinidad";

/// A program of the system's path (GDAL's tools).
std::string Tool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && fs::exists(fs::path(folder) / name))
            return (fs::path(folder) / name).string();
    return "/usr/bin/" + name;
}

/// Runs a tool to its end; the failure names it and what it said.
ChildResult RunTool(const std::vector<std::string>& arguments, ChildOptions options = {})
{
    ChildResult result = ChildProcess::Run(arguments, std::move(options));
    if (result.exitCode != 0)
        ADD_FAILURE() << arguments[0] << " " << (arguments.size() > 1 ? arguments[1] : "")
                      << " ended with " << result.exitCode << "\n"
                      << result.out << result.err;
    return result;
}

/// One row of a query as ogrinfo prints it: the fields' texts by name, the feature's id under
/// "FID" (a class's object id), the geometry's WKT under "WKT".
using Row = std::map<std::string, std::string>;

/// What a query gives, read by ogrinfo in a process of its own.
std::vector<Row> Query(const fs::path& store, const std::string& sql)
{
    const ChildResult result =
        ChildProcess::Run({Tool("ogrinfo"), "-ro", "-q", store.string(), "-sql", sql});
    EXPECT_EQ(result.exitCode, 0) << sql << "\n" << result.err;
    std::vector<Row> rows;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OGRFeature(", 0) == 0) {
            rows.emplace_back();
            rows.back()["FID"] = line.substr(line.find("):") + 2);
            continue;
        }
        if (rows.empty() || line.rfind("  ", 0) != 0)
            continue;
        const auto open = line.find(" (");
        const auto equals = line.find(") = ");
        if (open != std::string::npos && equals != std::string::npos && open < equals)
            rows.back()[line.substr(2, open - 2)] = line.substr(equals + 4);
        else
            rows.back()["WKT"] = line.substr(2);
    }
    return rows;
}

/// The value of a key of a reply of pairs ("OID=3|MOID=4|...").
std::string Value(const std::string& reply, const std::string& key)
{
    const std::string mark = key + "=";
    auto at = reply.rfind(mark, 0) == 0 ? 0 : reply.find("|" + mark);
    if (at == std::string::npos)
        return {};
    at = reply.find('=', at) + 1;
    return reply.substr(at, reply.find('|', at) - at);
}

/// The cells of the terrain chain's stream grid, and what the tests need of the grid.
struct Grid {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, cell = 0;
    std::vector<std::pair<double, double>> streamCells;
};

class WshService : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_data = std::make_unique<platform::testkit::TempFolder>("wshservice");
        const fs::path root = s_data->Path();
        if (!fs::exists("/usr/share/ncarg/data/cdf/trinidad.nc")) {
            s_skip = "the demo DEM's source (libncarg-data) is missing";
            return;
        }
        // A window of the demo's DEM: 120 x 100 cells of 90 m.
        RunTool({"/bin/bash", platform::testkit::SourceFile("scripts/prepare-demo-dem.sh").string(),
                 (root / "source" / "trinidad.tif").string()});
        fs::create_directories(root / "chain");
        RunTool({Tool("gdal_translate"), "-q", "-srcwin", "900", "500", "120", "100", "-co",
                 "TILED=YES", (root / "source" / "trinidad.tif").string(),
                 (root / "chain" / "dem.tif").string()},
                {});
        // The terrain chain makes the unit's grids and catchments; the unit's folder takes them
        // under the names the configuration gives.
        const fs::path document = root / "chain" / (std::string(kUnit) + ".qmd");
        RunHost(Plotvane({"new", document.string()}, root), root);
        RunHost(Plotvane({"--name", "DEM", "add", document.string(),
                          (root / "chain" / "dem.tif").string()},
                         root),
                root);
        for (const char* step :
             {"clsFillSinks", "clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation", "clsWatershedPolyPro",
              "clsStreamSegmentlinePro", "clsAggregatedWatershed"})
            RunHost(Plotvane({"--document", document.string(), "--accept-defaults", "--save", "run",
                              std::string("Quellith9.") + step},
                             root),
                    root);
        const fs::path unit = root / "units" / kUnit;
        fs::create_directories(unit);
        for (const char* grid : {"FlowDirGrid.tif", "StreamGrid.tif"})
            fs::copy_file(root / "chain" / "Layers" / grid, unit / grid);
        for (const auto& entry : fs::directory_iterator(root / "chain"))
            if (entry.path().extension() == ".gpkg")
                fs::copy_file(entry.path(), unit / (std::string(kUnit) + ".gpkg"));
        s_grid = ReadStreams(unit / "StreamGrid.tif");
        if (s_grid.streamCells.size() < 60)
            s_skip = "the terrain chain made too few stream cells";
    }
    static void TearDownTestSuite() { s_data.reset(); }

    static Grid ReadStreams(const fs::path& file)
    {
        Grid grid;
        GDALAllRegister();
        GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
        if (!dataset)
            return grid;
        double transform[6];
        GDALGetGeoTransform(dataset, transform);
        const int cols = GDALGetRasterXSize(dataset), rows = GDALGetRasterYSize(dataset);
        GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        int hasNoData = 0;
        const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
        std::vector<double> cells(std::size_t(cols) * std::size_t(rows));
        if (GDALRasterIO(band, GF_Read, 0, 0, cols, rows, cells.data(), cols, rows, GDT_Float64, 0,
                         0) == CE_None)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    if (!hasNoData || cells[std::size_t(r) * cols + c] != noData)
                        grid.streamCells.emplace_back(transform[0] + (c + 0.5) * transform[1],
                                                      transform[3] + (r + 0.5) * transform[5]);
        grid.cell = transform[1];
        grid.x0 = transform[0];
        grid.x1 = transform[0] + cols * transform[1];
        grid.y1 = transform[3];
        grid.y0 = transform[3] + rows * transform[5];
        GDALClose(dataset);
        return grid;
    }

    static std::vector<std::string> Plotvane(const std::vector<std::string>& arguments,
                                             const fs::path&)
    {
        std::vector<std::string> all{QV_PLOTVANE, "--plugins", QV_PLUGIN_DIR};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
    static ChildResult RunHost(const std::vector<std::string>& arguments, const fs::path& folder)
    {
        return RunTool(arguments, Environment(folder));
    }
    static ChildOptions Environment(const fs::path& folder)
    {
        fs::create_directories(folder / "tmp");
        ChildOptions options;
        options.environment = {{"TMPDIR", (folder / "tmp").string()},
                               {"XDG_CONFIG_HOME", (folder / "config").string()},
                               {"XDG_STATE_HOME", (folder / "state").string()},
                               {"QV_HEADLESS", "1"}};
        return options;
    }

    /// The server's document as a user makes it: the units, their edges and junctions made by
    /// ogr2ogr, the region grids by gdal_rasterize, the layers added with plotvane; the output
    /// classes are the server's to make.
    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        const fs::path folder = m_folder.Path();
        const Grid& g = s_grid;
        const auto number = [](double value) {
            std::ostringstream text;
            text.precision(12);
            text << value;
            return text.str();
        };
        std::ofstream(folder / "units.csv")
            << "WKT,NAME\n\"POLYGON((" << number(g.x0) << " " << number(g.y0) << "," << number(g.x1)
            << " " << number(g.y0) << "," << number(g.x1) << " " << number(g.y1) << ","
            << number(g.x0) << " " << number(g.y1) << "," << number(g.x0) << " " << number(g.y0)
            << "))\"," << kUnit << "\n";
        std::ofstream(folder / "edges.csv") << "WKT,ID\n\"LINESTRING(0 0,1 1)\",0\n";
        std::ofstream(folder / "junctions.csv") << "WKT,ID\n\"POINT(0 0)\",0\n";
        const std::string inputs = (folder / "inputs.gpkg").string();
        const std::vector<std::string> csv{
            "-a_srs", "EPSG:32613",           "-oo", "GEOM_POSSIBLE_NAMES=WKT",
            "-oo",    "KEEP_GEOM_COLUMNS=NO", "-oo", "AUTODETECT_TYPE=YES"};
        const auto ogr2ogr = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), Tool("ogr2ogr"));
            arguments.insert(arguments.end(), csv.begin(), csv.end());
            RunTool(arguments);
        };
        ogr2ogr({"-f", "GPKG", inputs, (folder / "units.csv").string(), "-nln", "CUPolygon", "-nlt",
                 "POLYGON"});
        // No unit lies upstream of another: the edges and junctions are there, empty.
        ogr2ogr({"-update", inputs, (folder / "edges.csv").string(), "-nln", "CUEdge", "-nlt",
                 "LINESTRING", "-where", "ID = 1"});
        ogr2ogr({"-update", inputs, (folder / "junctions.csv").string(), "-nln", "CUJunction",
                 "-nlt", "POINT", "-where", "ID = 1"});
        for (const char* regions : {"peak.tif", "low.tif"})
            RunTool({Tool("gdal_rasterize"),
                     "-q",
                     "-burn",
                     "1",
                     "-tr",
                     number(g.cell),
                     number(g.cell),
                     "-te",
                     number(g.x0),
                     number(g.y0),
                     number(g.x1),
                     number(g.y1),
                     "-ot",
                     "Int32",
                     "-a_nodata",
                     "-9999",
                     "-l",
                     "CUPolygon",
                     inputs,
                     (folder / regions).string()});
        RunHost(Plotvane({"new", Document().string()}, folder), folder);
        for (const char* layer : {"CUPolygon", "CUEdge", "CUJunction"})
            RunHost(Plotvane({"add", Document().string(), inputs, layer}, folder), folder);
        RunHost(Plotvane({"--name", "WshidPeakRegions", "add", Document().string(),
                          (folder / "peak.tif").string()},
                         folder),
                folder);
        RunHost(Plotvane({"--name", "WshidLowRegions", "add", Document().string(),
                          (folder / "low.tif").string()},
                         folder),
                folder);
        m_port = testing_support::FreePort();
    }

    fs::path Document() const { return m_folder.Path() / "server.qmd"; }
    /// Where the server makes its output classes: the document's own geodatabase.
    fs::path Store() const { return m_folder.Path() / "server.gpkg"; }

    /// The server started as a user starts it, listening on the test's port; its start-up's two
    /// dialogs answered (the units' data folder, the layers of the units and regions).
    std::unique_ptr<ChildProcess> Start(const std::string& faults = {},
                                        const std::string& shell = {},
                                        const std::string& address = "127.0.0.1")
    {
        std::vector<std::string> arguments = Plotvane(
            {"--document", Document().string(), "--listen", address + ":" + std::to_string(m_port),
             "--answer", "browse: " + (s_data->Path() / "units").string(), "--answer",
             "form frmInputs: choose cboInputs(0)=CUPolygon; choose cboInputs(1)=CUEdge; choose "
             "cboInputs(2)=CUJunction; choose cboInputs(3)=WshidPeakRegions; choose "
             "cboInputs(4)=WshidLowRegions; press cmdOK",
             "run", "Basinkit9.WSHSocket", "--serve"},
            m_folder.Path());
        if (!shell.empty()) {
            // A limit of the shell's (ulimit) for the server alone.
            std::string line = shell + "; exec";
            for (const auto& argument : arguments)
                line += " '" + argument + "'";
            arguments = {"/bin/sh", "-c", line};
        }
        ChildOptions options = Environment(m_folder.Path());
        options.faults = faults;
        auto server = std::make_unique<ChildProcess>(arguments, options);
        if (!server->WaitForOutput("Listening on port " + std::to_string(m_port), 120s)) {
            ChildResult ended = server->Wait();
            ADD_FAILURE() << "the server did not start:\n" << ended.out << ended.err;
            return nullptr;
        }
        return server;
    }
    /// Ctrl-C: the serving ends, and the run with it.
    static ChildResult Stop(std::unique_ptr<ChildProcess> server)
    {
        server->Signal(SIGINT);
        return server->Wait();
    }

    /// One request on a connection of its own; its reply without the terminator.
    std::string Ask(const std::string& request) const
    {
        RawClient client(m_port);
        if (!client.connected)
            return "(not connected)";
        client.Send(request + "ZY6834");
        std::string reply = client.ReadReply();
        if (reply.size() >= 6 && reply.ends_with("ZY6834"))
            reply.resize(reply.size() - 6);
        return reply;
    }
    std::string Delineate(std::size_t cell) const
    {
        const auto& [x, y] = s_grid.streamCells[cell % s_grid.streamCells.size()];
        std::ostringstream request;
        request.precision(12);
        request << "CMD=DELINEATE|X=" << x << "|Y=" << y << "|NeedProjection=0";
        return Ask(request.str());
    }

    /// Every watershed record: its object id (FID), NERINID, DRAINID, Description.
    std::vector<Row> Watersheds() const { return Query(Store(), "SELECT * FROM GlobalWatershed"); }

    platform::testkit::TempFolder m_folder{"wshserver"};
    std::uint16_t m_port = 0;
    static inline std::unique_ptr<platform::testkit::TempFolder> s_data;
    static inline Grid s_grid;
    static inline std::string s_skip;
};

// The five requests and the desktop's Delete All on the served document; after each reply
// another program finds in the store what the reply names, and the terminal tells what the
// server did.
TEST_F(WshService, EveryAnsweredRequestIsInTheStoreForAnotherProgramAtOnce)
{
    auto server = Start();
    ASSERT_TRUE(server);
    EXPECT_NE(Ask("CMD=GETLAYERS").find("=CUPolygon"), std::string::npos);
    const std::string delineated = Delineate(s_grid.streamCells.size() / 2);
    ASSERT_EQ(delineated.substr(0, 4), "OID=") << delineated;
    const std::string oid = Value(delineated, "OID");
    EXPECT_EQ(Value(delineated, "MOID"), oid); // no unit upstream
    EXPECT_EQ(Value(delineated, "DATALOCATION"), kUnit);
    auto rows = Watersheds();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["FID"], oid);
    EXPECT_EQ(rows[0]["DRAINID"], Value(delineated, "DRAINID"));
    EXPECT_EQ(rows[0]["Description"], std::string(kUnit) + "GW");
    EXPECT_FALSE(fs::exists(Store().string() + "-journal"));
    auto points = Query(Store(), "SELECT DRAINID, DESCRIPTION FROM GlobalWatershedPoint");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]["DRAINID"], Value(delineated, "DRAINID"));

    // What the shipped configuration lacks for the other requests (the web map's projection,
    // the regression database, parameter definitions) is told on the terminal too.
    const std::string pair = "OID=" + oid + "|MOID=" + oid +
                             "|LAYERNAME=GlobalWatershed|WORKSPACE=" + Store().string() +
                             "|DATALOCATION=" + kUnit;
    const std::string redline =
        "<?xml version=\"1.0\"?><request><redlineconfig><features><feature><points><point "
        "x=\"0\" y=\"0\"/><point x=\"0\" y=\"90\"/><point x=\"90\" y=\"90\"/></points>"
        "</feature></features></redlineconfig></request>";
    EXPECT_EQ(Ask("CMD=EDITWATERSHED|" + pair + "|xml=" + redline), "");
    EXPECT_EQ(Ask("CMD=GETPARAMS|" + pair),
              "GETPARAMERROR= The computation failed. Please contact the administrator.");
    const std::string computed = Ask("CMD=COMPUTEPARAMS|" + pair + "|PARAMS=DRNAREA");
    EXPECT_NE(computed.find("<OID>" + oid + "</OID>\r\n<MOID>" + oid + "</MOID>"),
              std::string::npos)
        << computed;
    EXPECT_NE(computed.find("<WARNING>Parameter DRNAREA not defined in the XML.</WARNING>"),
              std::string::npos);
    EXPECT_EQ(Watersheds().size(), 1u);

    const ChildResult ended = Stop(std::move(server));
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    // The server's log, line by line as "frmSocket: <n>:<text> :<date> @<time>".
    for (const char* told : {":CMD=DELINEATE|X=", ":Nimbrel projection file not defined in XML. :",
                             ":From DoGetParametersG: 4, The regression database ",
                             ":Parameter DRNAREA not defined in the XML. :"})
        EXPECT_NE(ended.out.find(told), std::string::npos) << told << "\n" << ended.out;

    // Delete All, a desktop command, on a document of the server's outputs: both emptied.
    const fs::path outputs = m_folder.Path() / "outputs.qmd";
    for (const char* layer : {"GlobalWatershed", "GlobalWatershedPoint"})
        RunHost(Plotvane({"add", outputs.string(), Store().string(), layer}, m_folder.Path()),
                m_folder.Path());
    const ChildResult deleted =
        ChildProcess::Run(Plotvane({"--document", outputs.string(), "--answer",
                                    "form frmInputs: choose cboInputs(0)=GlobalWatershed; choose "
                                    "cboInputs(1)=GlobalWatershedPoint; press cmdOK",
                                    "--answer", "msgbox: Yes", "--answer", "msgbox: OK", "run",
                                    "Basinkit9.WSHDeleteAll"},
                                   m_folder.Path()),
                          Environment(m_folder.Path()));
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    EXPECT_NE(deleted.out.find("1 recs removed from GlobalWatershed"), std::string::npos)
        << deleted.out;
    EXPECT_TRUE(Watersheds().empty());
    EXPECT_TRUE(Query(Store(), "SELECT DRAINID FROM GlobalWatershedPoint").empty());

    // Served again: new records take identifiers never given before.
    server = Start();
    ASSERT_TRUE(server);
    const std::string again = Delineate(s_grid.streamCells.size() / 3);
    ASSERT_EQ(again.substr(0, 4), "OID=") << again;
    EXPECT_GT(std::stoll(Value(again, "OID")), std::stoll(oid));
    EXPECT_NE(Value(again, "DRAINID"), Value(delineated, "DRAINID"));
    Stop(std::move(server));
}

// SIGKILL between requests and in the middle of one: after the restart every record a reply
// named is there, nothing of the request killed halfway, and no identifier comes twice.
TEST_F(WshService, AKilledServerLosesNothingItAnsweredAndRepeatsNoIdentifier)
{
    auto server = Start();
    ASSERT_TRUE(server);
    std::vector<std::string> replies;
    for (std::size_t i = 0; i < 3; ++i)
        replies.push_back(Delineate(i * 7));
    server->Signal(SIGKILL);
    server->Wait();

    // The next start stops itself in the first commit of its first request, and is killed.
    server = Start("fsync@server.gpkg-journal:1=stop");
    ASSERT_TRUE(server);
    std::string unanswered;
    std::thread asker([&] { unanswered = Delineate(40); });
    EXPECT_TRUE(server->WaitUntilStopped(60s));
    server->Signal(SIGKILL);
    server->Wait();
    asker.join();
    EXPECT_EQ(unanswered.find("OID="), std::string::npos);

    server = Start();
    ASSERT_TRUE(server);
    replies.push_back(Delineate(21));
    Stop(std::move(server));
    std::set<std::string> oids, nerinIds;
    const auto rows = Watersheds();
    ASSERT_EQ(rows.size(), replies.size()); // the killed request left nothing
    for (const auto& row : rows) {
        oids.insert(row.at("FID"));
        nerinIds.insert(row.at("NERINID"));
    }
    EXPECT_EQ(nerinIds.size(), rows.size());
    for (const auto& reply : replies) {
        ASSERT_EQ(reply.substr(0, 4), "OID=") << reply;
        EXPECT_TRUE(oids.count(Value(reply, "OID"))) << reply;
        EXPECT_TRUE(nerinIds.count(Value(reply, "DRAINID"))) << reply;
    }
    EXPECT_EQ(Query(Store(), "SELECT DRAINID FROM GlobalWatershedPoint").size(), replies.size());
}

// Fifty clients at once: each gets the records of its own point; then requests per second at one
// client and at fifty, as this machine runs them (printed, not asserted).
TEST_F(WshService, FiftyClientsAtOnceEachGetTheirOwnAnswer)
{
    auto server = Start();
    ASSERT_TRUE(server);
    constexpr std::size_t kClients = 50;
    std::vector<std::string> replies(kClients);
    const auto many = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> clients;
        for (std::size_t i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] { replies[i] = Delineate(i * 3 + 1); });
        for (auto& client : clients)
            client.join();
    }
    const double manySeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - many).count();
    const auto one = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < 10; ++i)
        Delineate(i * 5 + 2);
    const double oneSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - one).count();
    Stop(std::move(server));
    std::cout << "DELINEATE requests per second: " << 10 / oneSeconds << " at 1 client, "
              << kClients / manySeconds << " at " << kClients << " clients\n";

    // Each reply names a record of its own, whose pour point lies by the point asked for.
    std::map<std::string, std::string> pointOfDrain;
    for (auto& row : Query(Store(), "SELECT DRAINID, Shape FROM GlobalWatershedPoint"))
        pointOfDrain[row["DRAINID"]] = row["WKT"];
    std::set<std::string> oids;
    for (std::size_t i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(replies[i].substr(0, 4), "OID=") << replies[i];
        EXPECT_TRUE(oids.insert(Value(replies[i], "OID")).second);
        const std::string wkt = pointOfDrain[Value(replies[i], "DRAINID")];
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(wkt.c_str(), "POINT (%lf %lf)", &x, &y), 2) << wkt;
        const auto& [askedX, askedY] = s_grid.streamCells[(i * 3 + 1) % s_grid.streamCells.size()];
        EXPECT_LE(std::hypot(x - askedX, y - askedY), 7 * s_grid.cell);
    }
}

// Malformed and oversized requests get the protocol's error reply, and the server goes on; the
// hostile clients of the wire (a peer that leaves with requests pending, silent connections,
// a full descriptor table) keep nobody else out. The sanitized build runs these too.
TEST_F(WshService, BadRequestsAndHostileClientsLeaveTheServiceServing)
{
    auto server = Start("", "ulimit -n 24");
    ASSERT_TRUE(server);
    const std::string layers = Ask("CMD=GETLAYERS");
    ASSERT_NE(layers.find("=CUPolygon"), std::string::npos);
    EXPECT_EQ(Ask("CMD=DELINEATE|Y=1"),
              "WARNING=Socket error: ErrNumber= 8ErrDesc= Type mismatch: X and Y are required");
    EXPECT_EQ(Ask("CMD=GETPARAMS|OID=|MOID=3"),
              "WARNING=Socket error: ErrNumber= 8ErrDesc= Type mismatch: OID is not a number");
    EXPECT_EQ(Ask("CMD=DELINEATE|X=1e308|Y=1"),
              "WARNING=Socket error: ErrNumber= 3ErrDesc= The coordinate X=1e308 lies beyond any "
              "place: coordinates lie within 1E+09.");
    EXPECT_EQ(Ask("CMD=DELINEATE|X=1|Y=nan"),
              "WARNING=Socket error: ErrNumber= 3ErrDesc= The coordinate Y=nan is not a number.");
    {
        RawClient flood(m_port);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 5 && flood.Send(block); ++i) {
        }
        EXPECT_EQ(flood.ReadReply(), "WARNING=Socket error: ErrNumber= 20001ErrDesc= The request "
                                     "is longer than 4194304 bytes.");
    }
    // Three requests in one write; the peer reads the first reply and leaves at once.
    {
        RawClient leaving(m_port);
        leaving.Send("CMD=GETLAYERSZY6834CMD=GETLAYERSZY6834CMD=GETLAYERSZY6834");
        EXPECT_NE(leaving.ReadReply().find("=CUPolygon"), std::string::npos);
        leaving.Reset();
    }
    EXPECT_EQ(Ask("CMD=GETLAYERS").substr(0, 10), layers.substr(0, 10));

    // Silent connections, more than the descriptors left: the loop rests, and a client that
    // waits behind them is served once the silent ones have been closed for it.
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 30; ++i)
        silent.push_back(std::make_unique<RawClient>(m_port));
    std::this_thread::sleep_for(500ms);
    const auto busy = [&] { return platform::testkit::ProcessCpuSeconds(server->Pid()); };
    const double before = busy();
    std::this_thread::sleep_for(1s);
    // A loop that spins on the waiting peers uses the whole second.
    EXPECT_LT(busy() - before, 0.5);
    std::string waited = Ask("CMD=GETLAYERS");
    EXPECT_EQ(waited.substr(0, 10), layers.substr(0, 10));
    silent.clear();

    const ChildResult ended = Stop(std::move(server));
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_NE(ended.out.find("The request is longer than 4194304 bytes."), std::string::npos);
    EXPECT_NE(ended.out.find("waiting peers cannot be accepted: Too many open files"),
              std::string::npos)
        << ended.out;
}

/// The most resident memory the process has had, in MB (the system's high-water mark).
double PeakResidentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Requests of just under the request limit, one after the other: the log shows the start of
// each and its length, so neither the server's memory nor what it prints grows with them.
TEST_F(WshService, RequestsOfMegabytesLeaveTheLogAndTheMemoryBounded)
{
    auto server = Start();
    ASSERT_TRUE(server);
    constexpr int kRequests = 40;
    const std::string request = "CMD=GETLAYERS|PAD=" + std::string((4 << 20) - 100, 'x');
    for (int i = 0; i < kRequests; ++i)
        ASSERT_NE(Ask(request).find("=CUPolygon"), std::string::npos) << i;
    const double peak = PeakResidentMb(server->Pid());
    std::cout << "server's peak resident memory after " << kRequests
              << " requests of 4 MiB: " << peak << " MB\n";
    const ChildResult ended = Stop(std::move(server));
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    // Kept whole, the requests alone would be 160 MB of the list, and twice that printed. The
    // sanitized build's allocator holds freed memory back on purpose (its quarantine), so there
    // the printed log alone tells what was kept.
    if (!platform::testkit::kSanitizedBuild) {
        EXPECT_LT(peak, 150);
    }
    EXPECT_LT(ended.out.size(), 1u << 20);
    EXPECT_NE(ended.out.find(":CMD=GETLAYERS|PAD=xxxx"), std::string::npos);
    EXPECT_NE(ended.out.find("xxxx... (" + std::to_string(request.size()) + " bytes) :"),
              std::string::npos);
}

// Sixteen connections that keep sending, a request or a single byte every half second and
// connecting again whenever they are closed, hold every place: a seventeenth peer, waiting in the
// listening queue, is still answered while they go on.
TEST_F(WshService, PeersThatKeepSendingOnEveryPlaceLetAWaitingPeerIn)
{
    auto server = Start();
    ASSERT_TRUE(server);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 16; ++i)
        busy.emplace_back([&, i] {
            auto client = std::make_unique<RawClient>(m_port);
            while (!stop) {
                bool open = true;
                if (i % 2 == 0)
                    open = client->Send("CMD=GETLAYERSZY6834") &&
                           client->ReadReply().ends_with("ZY6834");
                else
                    open = client->Send("x") && !client->ClosedWithin(0ms);
                if (!open)
                    client = std::make_unique<RawClient>(m_port);
                std::this_thread::sleep_for(500ms);
            }
        });
    const bool allHeld = server->WaitForOutput("accepted requestid=16", 60s);
    std::string waited;
    if (allHeld)
        waited = Ask("CMD=GETLAYERS");
    stop = true;
    for (auto& client : busy)
        client.join();
    ASSERT_TRUE(allHeld);
    EXPECT_NE(waited.find("=CUPolygon"), std::string::npos) << waited;
    const ChildResult ended = Stop(std::move(server));
    EXPECT_NE(ended.out.find("connection closed after its reply while others wait: requestid="),
              std::string::npos);
}

// A user whose data are shapefiles makes their folder the place of the outputs: the server
// starts and stores the watershed there, its fields longer than a shapefile's names (RELATEDOIDS,
// Description) under names the folder can hold.
TEST_F(WshService, AShapefileFolderTakesTheOutputsUnderNamesItCanHold)
{
    const fs::path folder = m_folder.Path() / "shapes";
    fs::create_directories(folder);
    const fs::path document = m_folder.Path() / "shapes.qmd";
    RunHost(Plotvane({"new", document.string()}, m_folder.Path()), m_folder.Path());
    for (const char* layer : {"CUPolygon", "CUEdge", "CUJunction"}) {
        const std::string file = (folder / (std::string(layer) + ".shp")).string();
        RunTool({Tool("ogr2ogr"), file, (m_folder.Path() / "inputs.gpkg").string(), layer});
        RunHost(Plotvane({"add", document.string(), file}, m_folder.Path()), m_folder.Path());
    }
    for (const char* regions : {"WshidPeakRegions", "WshidLowRegions"})
        RunHost(Plotvane({"--name", regions, "add", document.string(),
                          (m_folder.Path() /
                           (std::string(regions) == "WshidPeakRegions" ? "peak.tif" : "low.tif"))
                              .string()},
                         m_folder.Path()),
                m_folder.Path());
    std::ofstream(m_folder.Path() / "locations.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NerinConfig><ProgParams><VectorLocation>"
        << folder.string() << "</VectorLocation></ProgParams></NerinConfig>\n";
    RunHost(Plotvane({"--document", document.string(), "--save", "--answer",
                      "file: " + (m_folder.Path() / "locations.xml").string(), "--answer",
                      "msgbox: OK", "run", "Toolgrove9.QvMergeConfigXML"},
                     m_folder.Path()),
            m_folder.Path());
    ChildOptions options = Environment(m_folder.Path());
    auto server = std::make_unique<ChildProcess>(
        Plotvane({"--document", document.string(), "--listen",
                  "127.0.0.1:" + std::to_string(m_port), "--answer",
                  "browse: " + (s_data->Path() / "units").string(), "--answer",
                  "form frmInputs: choose cboInputs(0)=CUPolygon; choose cboInputs(1)=CUEdge; "
                  "choose cboInputs(2)=CUJunction; choose cboInputs(3)=WshidPeakRegions; choose "
                  "cboInputs(4)=WshidLowRegions; press cmdOK",
                  "run", "Basinkit9.WSHSocket", "--serve"},
                 m_folder.Path()),
        options);
    if (!server->WaitForOutput("Listening on port " + std::to_string(m_port), 120s)) {
        const ChildResult ended = server->Wait();
        FAIL() << "the server did not start:\n" << ended.out << ended.err;
    }
    const std::string delineated = Delineate(s_grid.streamCells.size() / 2);
    const ChildResult ended = Stop(std::move(server));
    EXPECT_EQ(ended.exitCode, 0) << ended.out << ended.err;
    ASSERT_EQ(delineated.substr(0, 4), "OID=") << delineated;

    // The watershed as another program reads the folder: its fields under the names a
    // shapefile keeps, and as the system reads it, under the names it gave them.
    fs::path watersheds = folder / "GlobalWatershed.shp";
    if (!fs::exists(watersheds))
        watersheds = folder / "Layers" / "GlobalWatershed.shp";
    ASSERT_TRUE(fs::exists(watersheds));
    const auto rows = Query(watersheds, "SELECT * FROM GlobalWatershed");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("DRAINID"), Value(delineated, "DRAINID"));
    EXPECT_EQ(rows[0].at("Descriptio"), std::string(kUnit) + "GW");
    EXPECT_TRUE(rows[0].count("RELATEDOID")) << ended.out;
    const auto stored = platform::gdb::Workspace::Open(watersheds.parent_path().string())
                            ->OpenFeatureClass("GlobalWatershed");
    EXPECT_GE(stored->FindField("RELATEDOIDS"), 0);
    EXPECT_GE(stored->FindField("Description"), 0);
}

// Listening beyond this machine takes the user's own option, and says so.
TEST_F(WshService, ListeningOnEveryInterfaceIsTheUsersChoiceAndIsToldAsAWarning)
{
    const ChildResult refused =
        ChildProcess::Run(Plotvane({"--listen", "localhost:1", "--document", Document().string(),
                                    "run", "Basinkit9.WSHSocket"},
                                   m_folder.Path()),
                          Environment(m_folder.Path()));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--listen needs a numeric ADDRESS"), std::string::npos);

    auto server = Start({}, {}, "0.0.0.0");
    ASSERT_TRUE(server);
    EXPECT_NE(Ask("CMD=GETLAYERS").find("=CUPolygon"), std::string::npos);
    const ChildResult ended = Stop(std::move(server));
    EXPECT_NE(ended.out.find("WARNING: the server listens on 0.0.0.0, where other machines can "
                             "reach it and its data."),
              std::string::npos)
        << ended.out;
}

} // namespace
} // namespace basin::server

#endif
