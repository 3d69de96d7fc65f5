// What a user starts from: a document made with the host executable, the plugin folder and its
// configuration as shipped, and data made by other programs (gdal_translate, ogr2ogr), every
// dialog answered on the command line and the results read back by ogrinfo.
#ifdef QV_PLOTVANE

#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/TempFolder.h"
#include "tools/shell/modConst.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace tools::shell
{
namespace
{

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
};

// Runs a program as another process; what it printed on both streams is kept.
Result Program(const std::vector<std::string>& arguments, bool headless = false)
{
    platform::testkit::ChildOptions options;
    if (headless)
        options.environment.emplace_back("QV_HEADLESS", "1");
    const auto ended = platform::testkit::ChildProcess::Run(arguments, options);
    return {ended.exitCode, ended.out + ended.err};
}

// Debian's GDAL programs: another program than ours reads and writes the data.
Result Gdal(const std::string& program, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/" + program);
    return Program(arguments);
}

// The cells of the test DEM: a valley draining south, 60 x 60 cells of 30 m in UTM 13 N.
constexpr int kCells = 60;
constexpr double kCell = 30, kWest = 500000, kNorth = 4100000;

double Elevation(int row, int column)
{
    return 100 + 0.5 * std::abs(column - kCells / 2) + 0.3 * (kCells - row) +
           2 * std::sin(column / 7.0) * std::cos(row / 9.0);
}

class UserBroughtData : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The DEM another program wrote: an ASCII grid made a GeoTIFF by gdal_translate.
        std::ofstream grid(Path("dem.asc"));
        grid << "ncols " << kCells << "\nnrows " << kCells << "\nxllcorner " << kWest
             << "\nyllcorner " << kNorth - kCells * kCell << "\ncellsize " << kCell
             << "\nNODATA_value -9999\n";
        grid.precision(10);
        for (int r = 0; r < kCells; ++r) {
            for (int c = 0; c < kCells; ++c)
                grid << Elevation(r, c) << ' ';
            grid << '\n';
        }
        grid.close();
        ASSERT_EQ(
            Gdal("gdal_translate", {"-q", "-a_srs", "EPSG:32613", Path("dem.asc"), Path("dem.tif")})
                .status,
            0);
    }

    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }

    static Result Plotvane(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {QV_PLOTVANE, "--plugins", modConst::LibraryFolder()});
        return Program(arguments, true);
    }

    /// Runs a command on the document, the given answers first and every other dialog answered
    /// with its default; the run must end well.
    void Run(const std::string& document, const std::string& progId,
             std::vector<std::string> answers = {}) const
    {
        std::vector<std::string> arguments = {"--document", document, "--accept-defaults",
                                              "--save"};
        for (const auto& answer : answers) {
            arguments.push_back("--answer");
            arguments.push_back(answer);
        }
        arguments.push_back("run");
        arguments.push_back(progId);
        const Result run = Plotvane(arguments);
        ASSERT_EQ(run.status, 0) << progId << "\n" << run.out;
    }

    /// A new document beside the data with the DEM's grids made by the terrain commands, its
    /// vector location the one given (else the default).
    std::string GridsDocument(const std::string& name, const std::string& vectorLocation = "")
    {
        const std::string document = Path(name + ".qmd");
        EXPECT_EQ(Plotvane({"new", document}).status, 0);
        EXPECT_EQ(Plotvane({"--name", "DEM", "add", document, Path("dem.tif")}).status, 0);
        if (!vectorLocation.empty())
            SetVectorLocation(document, vectorLocation);
        for (const char* command :
             {"clsFillSinks", "clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation"})
            Run(document, std::string("Quellith9.") + command);
        return document;
    }

    /// Sets the document's vector location, as the user does in the target locations dialog.
    static void SetVectorLocation(const std::string& document, const std::string& location)
    {
        std::stringstream text;
        text << std::ifstream(document).rdbuf();
        const std::string qmd = std::regex_replace(
            text.str(), std::regex("&lt;VectorLocation(/>|>[^&]*&lt;/VectorLocation>)"),
            "&lt;VectorLocation>" + location + "&lt;/VectorLocation>");
        ASSERT_NE(qmd, text.str()) << "the document holds no configuration to set";
        std::ofstream(document) << qmd;
    }

    /// ogrinfo's summary of a layer: its geometry type and feature count.
    static std::string Summary(const std::string& source, const std::string& layer)
    {
        const Result info = Gdal("ogrinfo", {"-so", source, layer});
        std::smatch geometry, count;
        std::regex_search(info.out, geometry, std::regex("Geometry: ([^\n]+)"));
        std::regex_search(info.out, count, std::regex("Feature Count: ([0-9]+)"));
        return (geometry.empty() ? std::string("none") : geometry[1].str()) + ", " +
               (count.empty() ? std::string("?") : count[1].str());
    }

    /// The values of one field of a layer as ogrinfo prints them, in feature order.
    static std::vector<std::string> Values(const std::string& source, const std::string& layer,
                                           const std::string& field)
    {
        const Result info = Gdal("ogrinfo", {"-q", source, layer});
        std::vector<std::string> values;
        const std::regex line("  " + field + " \\([A-Za-z0-9()]+\\) = ([^\n]*)");
        for (auto it = std::sregex_iterator(info.out.begin(), info.out.end(), line);
             it != std::sregex_iterator(); ++it)
            values.push_back((*it)[1].str());
        return values;
    }

    platform::testkit::TempFolder folder{"userdata"};
};

// A GeoPackage another program made, beside the document: the default vector location the
// configuration names, with none of the identifier tables the numbering reads.
TEST_F(UserBroughtData, AGeoPackageOfAnotherProgramNumbersTheOutputsWrittenToIt)
{
    std::ofstream(Path("outlets.geojson"))
        << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
           R"({"NAME":"gage"},"geometry":{"type":"Point","coordinates":[500915,4098215]}}]})";
    ASSERT_EQ(Gdal("ogr2ogr", {"-f", "GPKG", "-a_srs", "EPSG:32613", Path("valley.gpkg"),
                               Path("outlets.geojson"), "-nln", "Outlets"})
                  .status,
              0);
    const std::string document = GridsDocument("valley");
    Run(document, "Quellith9.clsWatershedPolyPro",
        {"form frmInputs: choose cboInputs(0)=CatchmentGrid; press cmdOK"});

    const std::string store = Path("valley.gpkg");
    EXPECT_EQ(Summary(store, "Outlets"), "Point, 1");
    const std::string catchments = Summary(store, "Catchment");
    EXPECT_EQ(catchments.rfind("Multi Polygon, ", 0), 0u) << catchments;
    const auto ids = Values(store, "Catchment", "NerinID");
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "(null)"), 0);
    EXPECT_EQ(Summary(store, "LAYERKEYTABLE"), "None, 0");
    EXPECT_EQ(Summary(store, "NERINIDTABLE"), "None, 1");
    EXPECT_EQ(Values(store, "NERINIDTABLE", "LAYERKEY"), std::vector<std::string>{"OTHERS"});
}

// A shapefile folder as the vector target: each command's feature dataset is a subfolder, and
// a command that cannot write there says why and leaves the folder as it was.
TEST_F(UserBroughtData, AShapefileFolderHoldsTheTerrainChainsClassesInASubfolder)
{
    const std::string shapes = Path("shapes");
    fs::create_directory(shapes);
    const std::string document = GridsDocument("terrain", shapes);

    Run(document, "Quellith9.clsWatershedPolyPro",
        {"form frmInputs: choose cboInputs(0)=CatchmentGrid; press cmdOK"});
    Run(document, "Quellith9.clsStreamSegmentlinePro",
        {"form frmInputs: choose cboInputs(0)=LinkGrid; choose cboInputs(1)=FlowDirGrid; "
         "press cmdOK"});
    Run(document, "Quellith9.clsAggregatedWatershed",
        {"form frmInputs: choose cboInputs(0)=DrainageLine; choose cboInputs(1)=Catchment; "
         "press cmdOK"});
    Run(document, "Quellith9.clsDrainagePoint",
        {"form frmInputs: choose cboInputs(0)=FlowAccGrid; choose cboInputs(1)=CatchmentGrid; "
         "choose cboInputs(2)=Catchment; press cmdOK"});
    Run(document, "Quellith9.clsWshCentroid",
        {"form frmInputs: choose cboInputs(0)=Catchment; press cmdOK", "msgbox: Yes"});

    const fs::path layers = fs::path(shapes) / "Layers";
    const std::string catchments = Summary((layers / "Catchment.shp").string(), "Catchment");
    ASSERT_EQ(catchments.rfind("Polygon, ", 0), 0u) << catchments;
    const std::string count = catchments.substr(std::string("Polygon, ").size());
    EXPECT_EQ(Summary((layers / "DrainageLine.shp").string(), "DrainageLine"),
              "Line String, " + count);
    EXPECT_EQ(Summary((layers / "DrainagePoint.shp").string(), "DrainagePoint"), "Point, " + count);
    EXPECT_EQ(Summary((layers / "Centroid.shp").string(), "Centroid"), "Point, " + count);
    EXPECT_EQ(Summary((layers / "AdjointCatchment.shp").string(), "AdjointCatchment")
                  .rfind("Polygon, ", 0),
              0u);
    // One numbering for the folder: every class's identifiers differ.
    std::set<std::string> ids;
    std::size_t numbered = 0;
    for (const char* name : {"Catchment", "DrainageLine", "DrainagePoint"})
        for (const std::string& id :
             Values((layers / (std::string(name) + ".shp")).string(), name, "NerinID")) {
            EXPECT_NE(id, "(null)") << name;
            ids.insert(id);
            ++numbered;
        }
    EXPECT_EQ(ids.size(), numbered);
    const Result reference =
        Gdal("ogrinfo", {"-so", (layers / "Catchment.shp").string(), "Catchment"});
    EXPECT_NE(reference.out.find("UTM zone 13N"), std::string::npos) << reference.out;

    // The network's classes cannot be shapefiles (their field names are longer than a
    // shapefile's ten characters): refused, naming them, and nothing stays.
    const auto listing = [&] {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(shapes))
            files.insert(entry.path().string());
        return files;
    };
    const auto before = listing();
    const Result network = Plotvane(
        {"--document", document, "--save", "--answer",
         "form frmInputs: choose cboInputs(0)=DrainageLine; choose cboInputs(1)=Catchment; "
         "choose cboInputs(2)=DrainagePoint; press cmdOK",
         "--accept-defaults", "run", "Quellith9.clsNerinNetworkGen"});
    EXPECT_EQ(network.status, 1) << network.out;
    EXPECT_NE(network.out.find("Cannot add the following fields: (Layer=NerinJunction)\r\n"
                               "Name=AncillaryRole, Type=0, MustExist=0"),
              std::string::npos)
        << network.out;
    EXPECT_EQ(listing(), before);
}

// Points draped on their unit's DEM keep their elevations: the shipped configuration makes
// Point3D with Z.
TEST_F(UserBroughtData, ThreeDPointsKeepTheirElevations)
{
    fs::create_directories(folder.Path() / "data" / "UNIT1");
    fs::copy_file(Path("dem.tif"), folder.Path() / "data" / "UNIT1" / "DEM.tif");
    const double east = kWest + kCells * kCell, south = kNorth - kCells * kCell;
    std::ostringstream units;
    units.precision(10);
    units << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
          << R"({"NAME":"UNIT1"},"geometry":{"type":"Polygon","coordinates":[[[)" << kWest << ","
          << south << "],[" << east << "," << south << "],[" << east << "," << kNorth << "],["
          << kWest << "," << kNorth << "],[" << kWest << "," << south << "]]]}}]}";
    std::ofstream(Path("units.geojson")) << units.str();
    // Points at the centres of the cells (row, column).
    const std::vector<std::pair<int, int>> cells = {{0, 0}, {20, 31}, {59, 59}};
    std::ostringstream points;
    points.precision(10);
    points << R"({"type":"FeatureCollection","features":[)";
    for (std::size_t i = 0; i < cells.size(); ++i)
        points << (i ? "," : "") << R"({"type":"Feature","properties":{"NERINID":)" << i + 1
               << R"(},"geometry":{"type":"Point","coordinates":[)"
               << kWest + (cells[i].second + 0.5) * kCell << ","
               << kNorth - (cells[i].first + 0.5) * kCell << "]}}";
    points << "]}";
    std::ofstream(Path("points.geojson")) << points.str();
    const std::string inputs = Path("inputs.gpkg");
    for (const auto& [file, layer, update] : {std::tuple{"units.geojson", "Units", "-overwrite"},
                                              std::tuple{"points.geojson", "Points", "-update"}})
        ASSERT_EQ(Gdal("ogr2ogr", {"-f", "GPKG", update, "-a_srs", "EPSG:32613", inputs, Path(file),
                                   "-nln", layer})
                      .status,
                  0);
    const std::string document = Path("points.qmd");
    ASSERT_EQ(Plotvane({"new", document}).status, 0);
    ASSERT_EQ(Plotvane({"--name", "CUPolygon", "add", document, inputs, "Units"}).status, 0);
    ASSERT_EQ(Plotvane({"--name", "Point2D", "add", document, inputs, "Points"}).status, 0);
    Run(document, "Basinkit9.WSHPreproZPoint",
        {"browse: " + (folder.Path() / "data").string() + "/"});

    const std::string store = Path("points.gpkg");
    EXPECT_EQ(Summary(store, "Point3D"), "3D Point, 3");
    const Result info = Gdal("ogrinfo", {"-q", store, "Point3D"});
    std::map<int, double> z;
    const std::regex feature("POINT2DID \\(Integer\\) = ([0-9]+)\n  POINT Z \\([0-9.]+ [0-9.]+ "
                             "([0-9.]+)\\)");
    for (auto it = std::sregex_iterator(info.out.begin(), info.out.end(), feature);
         it != std::sregex_iterator(); ++it)
        z[std::stoi((*it)[1].str())] = std::stod((*it)[2].str());
    ASSERT_EQ(z.size(), cells.size()) << info.out;
    for (std::size_t i = 0; i < cells.size(); ++i)
        // The DEM holds 32-bit cells; the Z factor is 1 for a grid without a vertical unit.
        EXPECT_NEAR(z[int(i) + 1], Elevation(cells[i].first, cells[i].second), 1e-4) << i + 1;
}

// A GeoPackage INTEGER column (OGR's 64-bit integer) is the long integer field the identifier
// assignment asks for.
TEST_F(UserBroughtData, AGeoPackageIntegerColumnTakesTheIdentifiers)
{
    std::ofstream(Path("gauges.csv")) << "x,y,NerinID\n500100,4099000,\n500200,4098000,\n"
                                         "500300,4097000,\n";
    std::ofstream(Path("gauges.csvt")) << "\"Real\",\"Real\",\"Integer64\"\n";
    const std::string store = Path("gauges.gpkg");
    ASSERT_EQ(Gdal("ogr2ogr", {"-f", "GPKG", "-a_srs", "EPSG:32613", "-oo", "X_POSSIBLE_NAMES=x",
                               "-oo", "Y_POSSIBLE_NAMES=y", "-select", "NerinID", store,
                               Path("gauges.csv"), "-nln", "gauges"})
                  .status,
              0);
    const Result schema = Gdal("ogrinfo", {"-so", store, "gauges"});
    ASSERT_NE(schema.out.find("NerinID: Integer64"), std::string::npos) << schema.out;
    const std::string document = Path("gauges.qmd");
    ASSERT_EQ(Plotvane({"new", document}).status, 0);
    ASSERT_EQ(Plotvane({"--name", "gauges", "add", document, store, "gauges"}).status, 0);
    Run(document, "Quellith9.clsAssignNerinID",
        {"form frmAssignNerinID: tick lboLayers=gauges; press cmdOK", "msgbox: OK"});
    const auto ids = Values(store, "gauges", "NerinID");
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "(null)"), 0);
}

} // namespace
} // namespace tools::shell

#endif
