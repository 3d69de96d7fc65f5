// Runs the plotvane executable as a process, with the test deliverable in its plugin folder.
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"

#include <filesystem>
#include <fstream>
#include <gdal.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Slurp(const std::filesystem::path& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

class PlotvaneTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("qv_plotvane_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(plugins());
        std::filesystem::copy_file(QV_TEST_DELIVERABLE, plugins() / "QvHostTest.so");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path plugins() const { return folder / "plugins"; }

    Result Plotvane(const std::vector<std::string>& arguments) const
    {
        std::string command = Quote(QV_PLOTVANE) + " --plugins " + Quote(plugins().string());
        for (const auto& argument : arguments) {
            command += " " + Quote(argument);
        }
        command += " >" + Quote((folder / "out.txt").string()) + " 2>" +
                   Quote((folder / "err.txt").string()) + " </dev/null";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(folder / "out.txt"),
                Slurp(folder / "err.txt")};
    }

    std::filesystem::path folder;
};

const std::string kGreetAnn =
    "form frmHello: select optTone(1); choose lstPlaces=Ridge; type txtName=Ann; press cmdOK";

TEST_F(PlotvaneTest, SelfCheckReportsLoadedAndFailedDeliverables)
{
    std::ofstream(plugins() / "Broken9.so") << "not a library";
    const Result result = Plotvane({"selfcheck"});
    EXPECT_EQ(result.status, 1);
    std::istringstream lines(result.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        got.push_back(line);
    }
    ASSERT_EQ(got.size(), 8u) << result.out;
    EXPECT_EQ(got[0], "plugin folder: " + plugins().string());
    EXPECT_EQ(got[1], "loaded: QvHostTest.so");
    EXPECT_EQ(got[2].rfind("failed: Broken9.so: ", 0), 0u) << got[2];
    EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.end()),
              (std::vector<std::string>{"deliverables: 1 loaded, 1 failed",
                                        // the deliverable's 8 and the host's own 8 (the
                                        // editor, the identifier manager, the network
                                        // analysis with two older ProgIDs, the server
                                        // connector, the network-utilities menu and the
                                        // regression library)
                                        "registered components: 17", "extensions started: 4",
                                        "toolbars built: 1", "selfcheck: problems found"}));

    std::filesystem::remove(plugins() / "Broken9.so");
    EXPECT_EQ(Plotvane({"selfcheck"}).status, 0);
}

TEST_F(PlotvaneTest, RunsACommandWithScriptedAnswersAndKeepsTheExtensionStream)
{
    const std::string document = (folder / "session.qmd").string();
    ASSERT_EQ(Plotvane({"new", document}).status, 0);
    Result first = Plotvane({"--answer", kGreetAnn, "--answer", "msgbox: OK", "--document",
                             document, "--save", "run", "QvHostTest.clsHello"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out,
              "status: Greeting...\n"
              "form frmHello \"Say Hello\" (modal)\n"
              "message box \"QvHostTest\": Loud hello, Ann of Ridge [OK, information] -> OK\n"
              "status: Greeted 1 times.\n"
              "saved: " +
                  document + "\n");

    // The second run starts from the count the extension kept in the document.
    std::ofstream(folder / "answers.txt")
        << "# greet Bo\n"
           "form frmHello: choose lstPlaces=Basin; type txtName=Bo; press cmdOK\n"
           "msgbox \"Plain hello, Bo of Basin\": OK\n";
    Result second = Plotvane({"--answers", (folder / "answers.txt").string(), "--document",
                              document, "run", "QvHostTest.clsHello"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out,
              "status: Greeting...\n"
              "form frmHello \"Say Hello\" (modal)\n"
              "message box \"QvHostTest\": Plain hello, Bo of Basin [OK, information] -> OK\n"
              "status: Greeted 2 times.\n");
}

TEST_F(PlotvaneTest, UnansweredDialogsFailAndLeaveTheDocumentAsItWas)
{
    const std::string document = (folder / "session.qmd").string();
    ASSERT_EQ(Plotvane({"new", document}).status, 0);
    const std::string before = Slurp(document);
    struct Case {
        std::vector<std::string> options;
        std::string lastOut;
        std::string err;
    };
    const Case cases[] = {
        {{},
         "form frmHello \"Say Hello\" (modal)\n",
         "plotvane: error: No scripted answer for the modal form \"Say Hello\" (frmHello).\n"},
        {{"--accept-defaults"},
         "message box \"QvHostTest\": Choose a place. [OK, exclamation] -> OK\n",
         "plotvane: error: The modal form \"Say Hello\" (frmHello) refused its scripted "
         "answer: Choose a place.\n"},
        {{"--answer", "form frmHello: press cmdHelp"},
         "form frmHello \"Say Hello\" (modal)\n",
         "plotvane: error: Cannot press cmdHelp on form \"Say Hello\" (frmHello): it has no "
         "control cmdHelp.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = c.options;
        for (const char* argument :
             {"--document", document.c_str(), "--save", "run", "QvHostTest.clsHello"}) {
            arguments.push_back(argument);
        }
        const Result result = Plotvane(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        ASSERT_GE(result.out.size(), c.lastOut.size());
        EXPECT_EQ(result.out.substr(result.out.size() - c.lastOut.size()), c.lastOut);
        EXPECT_EQ(Slurp(document), before);
    }
}

// A run's closing box takes its answer before the run's outputs go in place: an answer that does
// not fit it fails the run, the note and the document as they were. A box that nothing settled
// comes once they are in place and takes none of them back: the run is done, with a warning
// naming the answer that did not fit.
TEST_F(PlotvaneTest, ARunsExitStatusAndItsOutputsAgreeWhateverItsClosingBoxesAreAnswered)
{
    const std::filesystem::path document = folder / "session.qmd", note = folder / "note.txt";
    ASSERT_EQ(Plotvane({"new", document.string()}).status, 0);
    const std::string before = Slurp(document);
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        found.erase("out.txt");
        found.erase("err.txt");
        return found;
    };
    const std::set<std::string> untouched = names();
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--answer", "msgbox: OK", "--answer", "msgbox: Yes"}, 0, ""},
        {{"--accept-defaults"}, 0, ""},
        {{"--answer", "msgbox: Yes"},
         1,
         "plotvane: error: The message box \"The note is written.\" has no button Yes (it offers "
         "OK).\n"},
        {{},
         1,
         "plotvane: error: No scripted answer for the message box \"The note is written.\".\n"},
        {{"--answer", "msgbox: OK"},
         0,
         "plotvane: warning: No scripted answer for the message box \"Read the note now?\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err.empty() ? c.options.front() : c.err);
        std::filesystem::remove(note);
        std::ofstream(document) << before;
        std::vector<std::string> arguments = c.options;
        for (const char* argument :
             {"--document", document.c_str(), "--save", "run", "QvHostTest.clsWriteNote"})
            arguments.push_back(argument);
        const Result result = Plotvane(arguments);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        EXPECT_EQ(result.err, c.err);
        if (c.status == 0) {
            EXPECT_EQ(Slurp(note), "noted");
            EXPECT_NE(result.out.find("message box \"QvHostTest\": The note is written. [OK] -> "
                                      "OK\n"),
                      std::string::npos)
                << result.out;
            EXPECT_NE(result.out.find("saved: " + document.string()), std::string::npos);
        } else {
            EXPECT_EQ(names(), untouched);
            EXPECT_EQ(Slurp(document), before);
            EXPECT_EQ(result.out.find("The note is written."), std::string::npos) << result.out;
        }
    }
}

TEST_F(PlotvaneTest, AddsDataSourcesWithTheirValidity)
{
    GDALAllRegister();
    const auto tif = folder / "dem.tif";
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), tif.c_str(), 4, 3, 1, GDT_Float32, nullptr);
    ASSERT_NE(dataset, nullptr);
    GDALClose(dataset);
    const std::string document = (folder / "data.qmd").string();
    const Result first = Plotvane({"add", document, tif.string()});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "added raster layer dem to map Layers\nsaved: " + document + "\n");
    // Data that are not there are refused, naming what is missing; the document stays as it was.
    std::ofstream(folder / "broken.gpkg") << "not a database";
    // Files named as data that are not: refused now, not at the first run that reads them.
    std::ofstream(folder / "note.tif") << "hello\n";
    // (in a folder of its own: the driver speaks of it whenever its folder is listed)
    std::filesystem::create_directory(folder / "notes");
    std::ofstream(folder / "notes" / "note.shp") << "hello\n";
    const std::string before = Slurp(document);
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        // GDAL's shapefile driver prints what it finds as the folder is listed: the refusal is
        // then the last line.
        bool lastLine = false;
    };
    const Case cases[] = {
        {{"add", document, (folder / "rivers.shp").string()},
         "The shapefile \"" + (folder / "rivers.shp").string() + "\" does not exist."},
        {{"--name", "Basins", "add", document, (folder / "basin.gpkg").string(), "catchments"},
         "The GeoPackage \"" + (folder / "basin.gpkg").string() + "\" does not exist."},
        {{"add", document, (folder / "none.tif").string()},
         "The grid \"" + (folder / "none.tif").string() + "\" does not exist."},
        {{"add", document, (folder / "broken.gpkg").string(), "catchments"}, "not a database"},
        {{"add", document, (folder / "note.tif").string()},
         "The file \"" + (folder / "note.tif").string() +
             "\" is not a GeoTIFF it can read: Raster " + (folder / "note.tif").string() +
             ": does not open as a raster (`" + (folder / "note.tif").string() +
             "' not recognized as a supported file format.)."},
        {{"add", document, (folder / "notes" / "note.shp").string()},
         "The file \"" + (folder / "notes" / "note.shp").string() +
             "\" is not a shapefile it can read: `" + (folder / "notes" / "note.shp").string() +
             "' not recognized as a supported file format.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const Result result = Plotvane(c.arguments);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.out, "");
        if (c.err == "not a database") {
            // the reason is GDAL's
            EXPECT_EQ(result.err.rfind("plotvane: error: ", 0), 0u) << result.err;
            EXPECT_NE(result.err.find("broken.gpkg"), std::string::npos) << result.err;
        } else if (c.lastLine) {
            const std::string last = "plotvane: error: " + c.err + "\n";
            ASSERT_GE(result.err.size(), last.size()) << result.err;
            EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last) << result.err;
        } else {
            EXPECT_EQ(result.err, "plotvane: error: " + c.err + "\n");
        }
        EXPECT_EQ(Slurp(document), before);
    }
    // A connection file with a password is refused, and the password is never shown.
    std::ofstream(folder / "leaky.dembrel") << "host=127.0.0.1\ndatabase=hydro\npassword=s3cret\n";
    const Result refused =
        Plotvane({"add", document, (folder / "leaky.dembrel").string(), "basins"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.find("s3cret"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("password"), std::string::npos) << refused.err;
    // A server that does not answer may answer later: the layer is kept, marked not valid.
    platform::gdb::ConnectionFile connection;
    connection.port = 1;
    connection.database = "hydro";
    connection.Write((folder / "hydro.dembrel").string());
    const Result remote = Plotvane({"add", document, (folder / "hydro.dembrel").string(), "wsh"});
    EXPECT_EQ(remote.status, 0) << remote.err;
    EXPECT_EQ(remote.out,
              "added feature layer wsh to map Layers (not valid)\nsaved: " + document + "\n");

    const Result shown = Plotvane({"show", document});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "document data.qmd\n"
                         "map Layers (frame Layers) [focus]\n"
                         "  spatial reference: none\n"
                         "  feature layer wsh: PostgreSQL " +
                             (folder / "hydro.dembrel").string() +
                             " wsh (not valid)\n"
                             "  raster layer dem: GeoTIFF " +
                             folder.string() +
                             " dem\n"
                             "stream QvHostTest.clsTestExt: 8 values\n"
                             "stream korvaneEditorExt.UtilityNetworkAnalysisExt: 17 values\n");
}

TEST_F(PlotvaneTest, ShowingADocumentOpensItsGeoPackageOnceForTheNetworksAndOnceForTheLayers)
{
    const std::string gpkg = (folder / "hydro.gpkg").string();
    const std::string document = (folder / "hydro.qmd").string();
    const std::vector<std::string> classes{"rivers", "basins", "outlets", "links"};
    for (const std::string& name : classes) {
        platform::gdb::Fields fields(
            {platform::gdb::Field::MakeOid(),
             platform::gdb::Field::MakeShape(platform::geometry::GeometryType::Point, false, false,
                                             nullptr)});
        platform::gdb::Workspace::Create(gpkg)->CreateFeatureClass(name, fields);
        ASSERT_EQ(Plotvane({"add", document, gpkg, name}).status, 0);
    }
    // GDAL's debug output names every dataset it opens.
    ::setenv("CPL_DEBUG", "ON", 1);
    const Result shown = Plotvane({"show", document});
    ::unsetenv("CPL_DEBUG");
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::string expected =
        "document hydro.qmd\nmap Layers (frame Layers) [focus]\n  spatial reference: none\n";
    for (auto name = classes.rbegin(); name != classes.rend(); ++name) {
        expected += "  feature layer " + *name + ": GeoPackage " + gpkg + " " + *name + "\n";
    }
    expected += "stream QvHostTest.clsTestExt: 8 values\n"
                "stream korvaneEditorExt.UtilityNetworkAnalysisExt: 17 values\n";
    EXPECT_EQ(shown.out, expected);
    const std::string opened = "GDALOpen(" + gpkg + ", ";
    int opens = 0;
    for (auto at = shown.err.find(opened); at != std::string::npos;
         at = shown.err.find(opened, at + 1)) {
        ++opens;
    }
    EXPECT_EQ(opens, 2) << shown.err;
}

TEST_F(PlotvaneTest, ToolsGetTheClicksOfTheCommandLine)
{
    const Result result =
        Plotvane({"--click", "10,20", "--click", "400,300", "run", "QvHostTest.clsPointTool"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The display shows no extent yet: every pixel is the map's origin.
    EXPECT_EQ(result.out, "status: Picked 1 at 0, 0\nstatus: Picked 1 at 0, 0\n");
    const Result notATool =
        Plotvane({"--click", "1,1", "run", "QvHostTest.clsRunHello", "--answer",
                  "form frmHello: press cmdCancel", "--answer", "form frmHello: press cmdCancel"});
    EXPECT_EQ(notATool.status, 1);
    EXPECT_EQ(notATool.err, "plotvane: error: \"QvHostTest.clsRunHello\" is not a tool: there is "
                            "nothing to click with.\n");
    EXPECT_EQ(Plotvane({"--click", "1;1", "run", "QvHostTest.clsPointTool"}).status, 2);
}

TEST_F(PlotvaneTest, ToolsGetMapPointsAndKeysInTheOrderGiven)
{
    GDALAllRegister();
    const auto tif = folder / "dem.tif";
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), tif.c_str(), 100, 50, 1, GDT_Byte, nullptr);
    ASSERT_NE(dataset, nullptr);
    double transform[6] = {500000, 30, 0, 4001500, 0, -30}; // 3 km by 1.5 km of 30 m cells
    GDALSetGeoTransform(dataset, transform);
    GDALClose(dataset);
    const std::string document = (folder / "clicks.qmd").string();
    ASSERT_EQ(Plotvane({"add", document, tif.string()}).status, 0);
    // The document shows nothing yet: its map is shown whole first. The tool reports releases.
    const Result result =
        Plotvane({"--document", document, "--click-map", "501234,4000567", "--key", "Esc",
                  "--right-click-map", "502999,4000001", "--press-map", "500001,4001499",
                  "--release-map", "500002,4001498", "--shift-click-map", "500500,4000500", "run",
                  "QvHostTest.clsPointTool"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "status: Picked 1 at 501234, 4000567\n"
                          "status: Picked 2 at 502999, 4000001\n"
                          "status: Picked 1 at 500002, 4001498\n"
                          "status: Picked 1 at 500500, 4000500\n");
    // A click off the display pans there first, as a person does; a drag's release stays where
    // the drag goes, off the display too.
    const Result panned =
        Plotvane({"--document", document, "--click-map", "501234,4000567", "--click-map",
                  "400000,4000567", "--click-map", "-1e6,9e6", "run", "QvHostTest.clsPointTool"});
    EXPECT_EQ(panned.status, 0) << panned.err;
    EXPECT_EQ(panned.out, "status: Picked 1 at 501234, 4000567\n"
                          "status: Picked 1 at 400000, 4000567\n"
                          "status: Picked 1 at -1000000, 9000000\n");
    const Result off =
        Plotvane({"--document", document, "--press-map", "500001,4001499", "--release-map",
                  "400000,4000567", "run", "QvHostTest.clsPointTool"});
    EXPECT_EQ(off.status, 1);
    EXPECT_EQ(off.err.rfind("plotvane: error: The map point 400000, 4000567 lies off the map "
                            "display",
                            0),
              0u)
        << off.err;
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"--click-map", "1;2", "run", "QvHostTest.clsPointTool"},
             {"--press-map", "east,2", "run", "QvHostTest.clsPointTool"},
             {"--key", "F1", "run", "QvHostTest.clsPointTool"}}) {
        SCOPED_TRACE(wrong[1]);
        const Result refused = Plotvane(wrong);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
    }
}

TEST_F(PlotvaneTest, EscapeStopsALongCommandBetweenSteps)
{
    const Result counted = Plotvane({"run", "QvHostTest.clsCount"});
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(counted.out, "progress: Counting 1.. Hit Esc to Cancel\n"
                           "progress: Counting 2.. Hit Esc to Cancel\n"
                           "progress: Counting 3.. Hit Esc to Cancel\n"
                           "progress: Counting 4.. Hit Esc to Cancel\n"
                           "progress: Counting 5.. Hit Esc to Cancel\n"
                           "status: Counted to 5.\n");
    // A cancel is no success: status 1, with the cancel text last.
    const Result cancelled =
        Plotvane({"--escape-after", "3", "--answer", "msgbox: OK", "run", "QvHostTest.clsCount"});
    EXPECT_EQ(cancelled.status, 1) << cancelled.err;
    EXPECT_EQ(cancelled.out,
              "progress: Counting 1.. Hit Esc to Cancel\n"
              "progress: Counting 2.. Hit Esc to Cancel\n"
              "message box \"QvHostTest\": Operation cancelled by the user! [OK] -> OK\n");
    EXPECT_EQ(cancelled.err, "plotvane: cancelled: Operation cancelled by the user!\n");
}

TEST_F(PlotvaneTest, IdentifyGivesTheCellUnderAMapPoint)
{
    GDALAllRegister();
    const auto tif = folder / "fac.tif";
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), tif.c_str(), 3, 2, 1, GDT_Float32, nullptr);
    ASSERT_NE(dataset, nullptr);
    double transform[6] = {1000, 10, 0, 2000, 0, -10}; // 10 m cells, north-west corner 1000, 2000
    GDALSetGeoTransform(dataset, transform);
    float cells[6] = {1, 2, 3, 4.5f, -9999, 6};
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    GDALSetRasterNoDataValue(band, -9999);
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 3, 2, cells, 3, 2, GDT_Float32, 0, 0), CE_None);
    GDALClose(dataset);
    const std::string document = (folder / "identify.qmd").string();
    ASSERT_EQ(Plotvane({"add", document, tif.string()}).status, 0);
    struct Case {
        std::string x;
        std::string y;
        std::string out;
    };
    const Case cases[] = {
        {"1005", "1995", "Pixel value: 1\n"},
        {"1001", "1981", "Pixel value: 4.5\n"},
        {"1015", "1985", "Pixel value: NoData\n"},
        {"999", "1995", "nothing at 999, 1995\n"},
        {"1031", "1995", "nothing at 1031, 1995\n"},
        // The east and south edges show the cells along them.
        {"1030", "1995", "Pixel value: 3\n"},
        {"1005", "1980", "Pixel value: 4.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + "," + c.y);
        const Result result = Plotvane({"identify", document, "fac", c.x, c.y});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    const Result missing = Plotvane({"identify", document, "dem", "1", "2"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "plotvane: error: The focus map \"Layers\" has no layer \"dem\".\n");
    EXPECT_EQ(Plotvane({"identify", document, "fac", "east", "2"}).status, 2);
}

TEST_F(PlotvaneTest, CommandLineMistakesPrintTheUsage)
{
    const Result help = Plotvane({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: plotvane [OPTIONS] COMMAND [ARGUMENTS]\n", 0), 0u);
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"fly"}, {"run"}, {"--wobble", "list"}, {}}) {
        const Result result = Plotvane(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("Usage: plotvane"), std::string::npos);
    }
    const std::string document = (folder / "once.qmd").string();
    ASSERT_EQ(Plotvane({"new", document}).status, 0);
    const Result again = Plotvane({"new", document});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "plotvane: error: The document \"" + document + "\" already exists.\n");
    const Result unknown = Plotvane({"run", "QvHostTest.clsNothing"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err,
              "plotvane: error: The command \"QvHostTest.clsNothing\" is not registered.\n");
}

TEST_F(PlotvaneTest, ListShowsTheDeliverablesCommandsMenusAndToolbars)
{
    const Result result = Plotvane({"list"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "deliverable file: QvHostTest.so\n"
              "library QvHostTest\n"
              "  extension QvHostTest.clsTestExt\n"
              "  command QvHostTest.clsHello: Say Hello [QvHostTest] Greets a place\n"
              "  command QvHostTest.clsRunHello: Hello Twice [QvHostTest] Runs Say Hello from its "
              "own click\n"
              "  tool QvHostTest.clsPointTool: Pick Point [QvHostTest] Picks a point of the map\n"
              "  command QvHostTest.clsCount: Count [QvHostTest] Counts to five\n"
              "  command QvHostTest.clsWriteNote: Write Note [QvHostTest] Writes a note beside "
              "the document\n"
              "  toolbar QvHostTest.clsTestToolBar: Host Test 9 (Host Test)\n"
              "    Say Hello (QvHostTest.clsHello)\n"
              "    Test Tools (QvHostTest.clsTestMenu)\n"
              "      Say Hello (QvHostTest.clsHello)\n"
              "      Hello Twice (QvHostTest.clsRunHello)\n"
              "      ----\n"
              "      Missing: QvHostTest.clsNotThere (QvHostTest.clsNotThere): not registered\n"
              "    ----\n"
              "    Pick Point (QvHostTest.clsPointTool)\n"
              "  menu QvHostTest.clsTestMenu: Test Tools (TestTools)\n"
              "    Say Hello (QvHostTest.clsHello)\n"
              "    Hello Twice (QvHostTest.clsRunHello)\n"
              "    ----\n"
              "    Missing: QvHostTest.clsNotThere (QvHostTest.clsNotThere): not registered\n"
              "library QvUtilsNet9\n"
              "  menu QvUtilsNet9.QvNMenu: Network Utilities (QvNMenu)\n"
              "    Missing: Quellith9.clsDataMgmtNet (Quellith9.clsDataMgmtNet): not registered\n"
              "    Missing: Quellith9.clsNerinNetworkGen (Quellith9.clsNerinNetworkGen): not "
              "registered\n"
              "    Missing: Quellith9.clsWAMSchemaGeneration (Quellith9.clsWAMSchemaGeneration): "
              "not registered\n"
              "    Missing: Quellith9.clsGetFlowDir (Quellith9.clsGetFlowDir): not registered\n"
              "    Missing: Quellith9.clsSetFlowDir (Quellith9.clsSetFlowDir): not registered\n"
              "library Tallyhold9\n"
              "  extension Tallyhold9.UniqueIdMgr\n"
              "library korvaneEditor\n"
              "  extension korvaneEditor.Editor\n"
              "library korvaneEditorExt\n"
              "  extension korvaneEditorExt.UtilityNetworkAnalysisExt\n");
}

} // namespace
