// Runs of the real deliverables started from what a user has: data written by GDAL's own tools,
// a document made by `plotvane new` and `add`, the plugin folder and configuration as built, every
// dialog answered on the command line, and the outputs read back by GDAL's own tools.
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/StoredDecimals.h"
#include "platform/testkit/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using platform::testkit::ChildOptions;
using platform::testkit::ChildProcess;
using platform::testkit::ChildResult;

std::string Slurp(const fs::path& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The value of a field of one feature in the text ogrinfo prints for a layer ("  LengthMi
// (Real) = 0.311"); nothing for a null or a field the feature does not show.
std::optional<std::string> FieldOf(const std::string& ogrinfo, int fid, const std::string& field)
{
    const std::string start = "OGRFeature(";
    auto at = ogrinfo.find(start);
    while (at != std::string::npos) {
        const auto next = ogrinfo.find(start, at + 1);
        const std::string feature =
            ogrinfo.substr(at, next == std::string::npos ? next : next - at);
        if (std::stoi(feature.substr(feature.find(':') + 1)) == fid) {
            std::smatch match;
            if (std::regex_search(feature, match,
                                  std::regex("\\n  " + field + " \\([A-Za-z0-9]+\\) = ([^\\n]*)")))
                if (match[1].str() != "(null)")
                    return match[1].str();
            return std::nullopt;
        }
        at = next;
    }
    return std::nullopt;
}

class UserData : public testing::Test
{
  protected:
    fs::path Folder() const { return m_folder.Path(); }

    ChildResult Plotvane(const std::vector<std::string>& arguments) const
    {
        return ChildProcess::Run(PlotvaneCommand(arguments), PlotvaneOptions());
    }
    static std::vector<std::string> PlotvaneCommand(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{QV_PLOTVANE, "--plugins", QV_PLUGIN_DIR};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
    ChildOptions PlotvaneOptions() const
    {
        ChildOptions options;
        options.environment = {{"TMPDIR", (Folder() / "tmp").string()},
                               {"XDG_CONFIG_HOME", (Folder() / "config").string()},
                               {"XDG_STATE_HOME", (Folder() / "state").string()},
                               {"QV_HEADLESS", "1"}};
        return options;
    }

    // One of GDAL's own programs (ogr2ogr, gdal_translate, ogrinfo, gdalinfo, python3 with
    // osgeo), as another program the user has.
    static ChildResult Tool(const std::string& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{"/usr/bin/" + program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return ChildProcess::Run(all);
    }

    // A vector layer written by ogr2ogr from CSV rows (a WKT column when shapes is not "NONE").
    fs::path Ogr(const std::string& file, const std::string& layer, const std::string& shapes,
                 const std::string& csv) const
    {
        const fs::path source = Folder() / (layer + ".csv");
        std::ofstream(source) << csv;
        const fs::path target = Folder() / file;
        std::vector<std::string> arguments{"-f",   "GPKG", target.string(), source.string(),
                                           "-nln", layer,  "-nlt",          shapes};
        if (fs::exists(target))
            arguments.insert(arguments.begin(), "-update");
        if (shapes != "NONE")
            for (const char* option : {"-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                                       "KEEP_GEOM_COLUMNS=NO", "-a_srs", "EPSG:32613"})
                arguments.push_back(option);
        for (const char* option : {"-oo", "AUTODETECT_TYPE=YES"})
            arguments.push_back(option);
        const auto made = Tool("ogr2ogr", arguments);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return target;
    }

    // A GeoTIFF written by gdal_translate from an ASCII grid of 30 m cells at (500000, 4000000),
    // in EPSG:32613 unless srs is empty.
    fs::path Grid(const std::string& name, const std::string& rows, int cols, int count,
                  const std::string& srs = "EPSG:32613") const
    {
        const fs::path ascii = Folder() / (name + ".asc");
        std::ofstream(ascii) << "ncols " << cols << "\nnrows " << count
                             << "\nxllcorner 500000\nyllcorner " << 4000000 - 30 * count
                             << "\ncellsize 30\nNODATA_value -9999\n"
                             << rows;
        const fs::path target = Folder() / (name + ".tif");
        std::vector<std::string> arguments{ascii.string(), target.string()};
        if (!srs.empty())
            arguments.insert(arguments.begin(), {"-a_srs", srs});
        const auto made = Tool("gdal_translate", arguments);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return target;
    }

    // A new document with data added as `plotvane add` adds it: (name, source, dataset).
    fs::path Document(const std::string& name,
                      const std::vector<std::vector<std::string>>& additions,
                      const std::vector<std::string>& options = {}) const
    {
        const fs::path document = Folder() / (name + ".qmd");
        std::vector<std::string> made = options;
        made.insert(made.end(), {"new", document.string()});
        EXPECT_EQ(Plotvane(made).exitCode, 0);
        for (const auto& addition : additions) {
            std::vector<std::string> arguments{"--name", addition[0], "add", document.string()};
            arguments.insert(arguments.end(), addition.begin() + 1, addition.end());
            const auto added = Plotvane(arguments);
            EXPECT_EQ(added.exitCode, 0) << added.out << added.err;
        }
        return document;
    }

    platform::testkit::TempFolder m_folder{"qv-user-data"};
};

const std::string kPaths = "WKT,DrainID\n"
                           "\"LINESTRING Z (500000 4000600 150,500000 4000000 90)\",1\n"
                           "\"LINESTRING Z (500000 4000000 130,500150 4000200 120,"
                           "500300 4000400 110)\",2\n";

// The first data with a spatial reference give an empty map its reference, the document keeps
// it, and --map-srs sets it; a map without one used to fail every command that needs the
// map's units.
TEST_F(UserData, MapsTakeTheSpatialReferenceOfTheirFirstDataOrTheOneGiven)
{
    const fs::path paths = Ogr("paths.gpkg", "Paths", "LINESTRINGZ", kPaths);
    const fs::path plain = Grid("plain", "1 2\n3 4\n", 2, 2, "");
    struct Case {
        const char* name;
        std::vector<std::string> newOptions;
        std::vector<std::vector<std::string>> additions;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"the first layer's", {}, {{"Paths", paths.string(), "Paths"}}, "WGS 84 / UTM zone 13N"},
        {"after data without one",
         {},
         {{"Plain", plain.string()}, {"Paths", paths.string(), "Paths"}},
         "WGS 84 / UTM zone 13N"},
        {"given to the new document",
         {"--map-srs", "EPSG:26913"},
         {{"Paths", paths.string(), "Paths"}},
         "NAD83 / UTM zone 13N"},
        {"nothing to take", {}, {{"Plain", plain.string()}}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path document = Document(c.name, c.additions, c.newOptions);
        const auto shown = Plotvane({"show", document.string()});
        EXPECT_NE(shown.out.find("  spatial reference: " + c.shown + "\n"), std::string::npos)
            << shown.out;
    }
    // Given with add, to a map that has its reference already.
    const fs::path document = Document("given with add", {{"Paths", paths.string(), "Paths"}});
    EXPECT_EQ(
        Plotvane({"--map-srs", "EPSG:32614", "add", document.string(), plain.string()}).exitCode,
        0);
    EXPECT_NE(Plotvane({"show", document.string()})
                  .out.find("  spatial reference: WGS 84 / UTM zone 14N\n"),
              std::string::npos);
    const auto wrong = Plotvane({"--map-srs", "EPSG:nonsense", "new", (Folder() / "x.qmd")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("plotvane: --map-srs needs a spatial reference, not "
                             "\"EPSG:nonsense\""),
              std::string::npos)
        << wrong.err;
    EXPECT_FALSE(fs::exists(Folder() / "x.qmd"));
}

// Flow Path Parameters from 3D Line on paths written by ogr2ogr into a document made by
// plotvane: the map's units come from the path layer, and only the path selected on the command
// line gets its values (hand computed: the second path runs 500 m from Z 130 to Z 110).
TEST_F(UserData, FlowPathParametersOf3DLinesTakeTheMapsUnitsAndTheCommandLinesSelection)
{
    const fs::path paths = Ogr("paths.gpkg", "Paths", "LINESTRINGZ", kPaths);
    const fs::path document = Document("flowpaths", {{"Paths", paths.string(), "Paths"}});
    const auto run = Plotvane({"--document", document.string(), "--accept-defaults", "--save",
                               "--select", "Paths=DrainID = 2", "--answer",
                               "form frmInputs: choose cboInputs(0)=Paths; press cmdOK", "run",
                               "Quellith9.clsFlowPathParameters3D"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("selected: 1 of Paths\n"), std::string::npos) << run.out;

    const auto read = Tool("ogrinfo", {"-ro", "-al", paths.string(), "Paths"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // 1609 m to the mile and 3.281 ft to the metre, as the command counts them.
    const double miles = 500.0 / 1609;
    // Each with the decimals its field is declared with, as every store keeps it.
    struct Value {
        const char* field;
        double expected;
        int decimals;
    };
    for (const Value& v :
         {Value{"LengthMi", miles, 3}, Value{"SlpFM", 20 * 3.281 / miles, 2},
          Value{"Slp1085FM", 15 * 3.281 / (0.75 * miles), 2}, Value{"Slp", 20.0 / 500, 5},
          Value{"ElevUP", 130, 2}, Value{"ElevDS", 110, 2}, Value{"Elev10", 112, 2},
          Value{"Elev85", 127, 2}}) {
        SCOPED_TRACE(v.field);
        const auto text = FieldOf(read.out, 2, v.field);
        ASSERT_TRUE(text) << read.out;
        EXPECT_EQ(platform::testkit::StoredWithDecimals(std::stod(*text), v.expected, v.decimals),
                  "");
        EXPECT_FALSE(FieldOf(read.out, 1, v.field)) << "the path that was not selected";
    }
    // The two marker points of the selected path, in the document's own geodatabase.
    const auto points =
        Tool("ogrinfo", {"-ro", "-al", (Folder() / "flowpaths.gpkg").string(), "Slp1085Point"});
    ASSERT_EQ(points.exitCode, 0) << points.err;
    EXPECT_NE(points.out.find("Feature Count: 2\n"), std::string::npos) << points.out;
    EXPECT_NE(points.out.find("Name (String) = 10PNT"), std::string::npos) << points.out;
    EXPECT_NE(points.out.find("Name (String) = 85PNT"), std::string::npos) << points.out;
}

// The watershed data management binds grids as well as classes in a fresh map: its request
// used to send no layer kinds, and the grid tags listed feature layers only.
TEST_F(UserData, WatershedDataManagementBindsGridsAndClassesOfAFreshMap)
{
    const fs::path dem = Grid("dem", "5 4\n3 2\n", 2, 2);
    const fs::path catchments =
        Ogr("catchments.gpkg", "MyCatch", "POLYGON",
            "WKT,NerinID,GridID\n\"POLYGON ((500000 3999940,500060 3999940,500060 4000000,"
            "500000 4000000,500000 3999940))\",1,1\n");
    const fs::path document = Document(
        "bindings", {{"MyDEM", dem.string()}, {"MyCatch", catchments.string(), "MyCatch"}});
    const auto run =
        Plotvane({"--document", document.string(), "--save", "--answer",
                  "form frmInputs: choose cboInputs(0)=MyDEM; choose cboInputs(3)=MyDEM; "
                  "choose cboInputs(4)=MyCatch; press cmdOK",
                  "run", "Quellith9.clsDataMgmtWshed"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("message box"), std::string::npos) << run.out;
}

// Set Target Locations opens the framework's dialog in a real run, and what the user types
// there is the configuration's from then on; the dialog used to be plugged in by tests only.
TEST_F(UserData, SetTargetLocationsOpensTheFrameworksDialog)
{
    const fs::path document = Document("targets", {});
    const fs::path vector = Folder() / "targets-vector.gpkg";
    const auto run = Plotvane(
        {"--document", document.string(), "--accept-defaults", "--save", "--answer",
         "form frmBrowseLocation: type txtVectorLocation=" + vector.string() + "; press cmdOK",
         "run", "Toolgrove9.SetTargetLocations"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("form frmBrowseLocation"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("unused answers"), std::string::npos) << run.out;
    EXPECT_NE(Slurp(document).find(vector.string()), std::string::npos);
}

// A table without shapes of a GeoPackage is added to the map's stand-alone tables, where the
// time-series commands find their tables.
TEST_F(UserData, AddPutsATableWithoutShapesAmongTheMapsTables)
{
    const fs::path store = Ogr("series.gpkg", "Readings", "NONE",
                               "FeatureID,TSTypeID,TSDateTime,TSValue\n1,1,2020-01-01,2.5\n");
    const fs::path document = Folder() / "series.qmd";
    ASSERT_EQ(Plotvane({"new", document.string()}).exitCode, 0);
    const auto added = Plotvane({"add", document.string(), store.string(), "Readings"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "added table Readings to map Layers\nsaved: " + document.string() + "\n");
    const auto shown = Plotvane({"show", document.string()});
    EXPECT_NE(shown.out.find("  table Readings: GeoPackage " + store.string() + " Readings\n"),
              std::string::npos)
        << shown.out;
    EXPECT_EQ(shown.out.find(" layer Readings"), std::string::npos) << shown.out;

    // The time-series display offers it for its table.
    const auto run = Plotvane({"--document", document.string(), "--answer",
                               "form frmInputs: choose cboInputs(1)=Readings; press cmdCancel",
                               "run", "Chronel9.TSDisplay"});
    EXPECT_EQ(run.err.find("has no entry"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("form frmInputs"), std::string::npos) << run.out;
}

// A GeoPackage another program holds under an EXCLUSIVE lock: the run says at once that it
// waits, for whom and how long, as for a document in use. A lock that stays past the bound fails
// the run naming its holder, the document as it was; one let go within it is waited out.
TEST_F(UserData, AGeoPackageLockedByAnotherProgramIsWaitedForSayingSoUpToABound)
{
    using namespace std::chrono_literals;
    const fs::path store = Ogr("held.gpkg", "Readings", "NONE",
                               "FeatureID,TSTypeID,TSDateTime,TSValue\n1,1,2020-01-01,2.5\n");
    const fs::path document = Folder() / "held.qmd";
    ASSERT_EQ(Plotvane({"new", document.string()}).exitCode, 0);
    const std::string before = Slurp(document);
    struct Case {
        const char* name;
        const char* held; // seconds, as sleep takes them
        int exitCode;
    };
    for (const Case& c : {Case{"held past the bound", "15", 1}, Case{"let go within it", "3", 0}}) {
        SCOPED_TRACE(c.name);
        ChildProcess holder({"/usr/bin/sqlite3", "-cmd", "BEGIN EXCLUSIVE;", "-cmd",
                             "CREATE TABLE held (a);", "-cmd",
                             std::string(".shell echo locked; sleep ") + c.held, store.string()});
        ASSERT_TRUE(holder.WaitForOutput("locked", 20s));
        const auto start = std::chrono::steady_clock::now();
        ChildProcess run(PlotvaneCommand({"add", document.string(), store.string(), "Readings"}),
                         PlotvaneOptions());
        const std::string waiting =
            "waiting: \"" + store.string() + "\" is locked by another program: process " +
            std::to_string(holder.Pid()) + " (sqlite3); waiting up to 10 s\n";
        EXPECT_TRUE(run.WaitForOutput(waiting, 5s));
        const ChildResult result = run.Wait();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_EQ(result.out.rfind(waiting, 0), 0u) << result.out;
        if (c.exitCode != 0) {
            EXPECT_EQ(result.err, "plotvane: error: The personal geodatabase \"" + store.string() +
                                      "\" cannot be opened: database is locked (the file is "
                                      "locked by another program: process " +
                                      std::to_string(holder.Pid()) + " (sqlite3); waited 10 s)\n");
            // one wait for the run, not one for each of its connections and statements
            EXPECT_GE(took, 10s);
            EXPECT_LT(took, 14s);
            EXPECT_EQ(Slurp(document), before);
        } else {
            EXPECT_NE(result.out.find("added table Readings to map Layers\n"), std::string::npos)
                << result.out;
        }
    }
}

// A selection named on the command line that the focus map cannot make ends the run before
// the command, saying why; one that is no LAYER=WHERE is a wrong command line.
TEST_F(UserData, SelectionsTheMapCannotMakeEndTheRunBeforeTheCommand)
{
    const fs::path paths = Ogr("paths.gpkg", "Paths", "LINESTRINGZ", kPaths);
    const fs::path document = Document("selections", {{"Paths", paths.string(), "Paths"}});
    const std::string before = Slurp(document);
    struct Case {
        std::string select;
        int status;
        std::string error;
    };
    for (const Case& c :
         {Case{"Nothing=DrainID = 1", 1,
               "plotvane: error: The map \"Layers\" has no layer or table \"Nothing\".\n"},
          Case{"Paths=DrainID ==", 1, "plotvane: error: "},
          Case{"Paths", 2, "plotvane: --select "}}) {
        SCOPED_TRACE(c.select);
        const auto run = Plotvane({"--document", document.string(), "--save", "--select", c.select,
                                   "run", "Quellith9.clsFlowPathParameters3D"});
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
        EXPECT_EQ(run.out.find("form "), std::string::npos) << run.out;
    }
    EXPECT_EQ(Slurp(document), before);
}

} // namespace
