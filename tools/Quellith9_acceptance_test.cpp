// The tool library as a user runs it: inputs made by GDAL's tools in a GeoPackage, a shapefile
// folder or a PostGIS schema, a document made by plotvane, the shipped plugin folder and
// configuration, every dialog answered on the command line, the outputs read back by ogrinfo,
// ogr2ogr and gdalinfo.
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/FolderSnapshot.h"
#include "platform/testkit/acceptance/CaseTable.h"
#include "platform/testkit/acceptance/TerrainChain.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace
{

using namespace platform::testkit::acceptance;

// The plane of 40 x 30 cells that falls to the east: every cell drains to its east neighbour,
// a cell's accumulation is its column, each row is a stream of its own with its own catchment.
constexpr int kCols = 40, kRows = 30;
constexpr double kCellArea = UserSession::kCell * UserSession::kCell;

void PlaneInTheMap(CaseContext& c)
{
    c.session.Add({EastwardPlane(c.session, "dem", kCols, kRows).string()}, "DEM");
}

// The eastward plane on a grid of WGS 84 degrees, its north edge on the 45th parallel.
constexpr double kGeographicNorth = 45.0, kDegreeCell = 0.0003;

void GeographicPlaneInTheMap(CaseContext& c)
{
    std::string text = "ncols " + std::to_string(kCols) + "\nnrows " + std::to_string(kRows) +
                       "\nxllcorner -105\nyllcorner " +
                       std::to_string(kGeographicNorth - kRows * kDegreeCell) + "\ncellsize " +
                       std::to_string(kDegreeCell) + "\nNODATA_value -9999\n";
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col)
            text += (col ? " " : "") + std::to_string(120.0 - 0.5 * col);
        text += "\n";
    }
    const auto ascii = c.session.Write(".input-geodem.asc", text);
    const auto grid = c.session.Folder() / "geodem.tif";
    RunGdalTool({"gdal_translate", "-q", "-of", "GTiff", "-ot", "Float32", "-a_srs", "EPSG:4326",
                 ascii.string(), grid.string()});
    c.session.Add({grid.string()}, "DEM");
}

// Three lines drawn by another program, each in its own place.
const std::string kLines = R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "a"}, "geometry": {"type": "LineString",
  "coordinates": [[500100, 4399500], [500400, 4399500]]}},
 {"type": "Feature", "properties": {"Name": "b"}, "geometry": {"type": "LineString",
  "coordinates": [[500400, 4399500], [500700, 4399400]]}},
 {"type": "Feature", "properties": {"Name": "c"}, "geometry": {"type": "LineString",
  "coordinates": [[500400, 4399800], [500400, 4399500]]}}]})";

void LinesInTheMap(CaseContext& c)
{
    c.store.Load("Lines", kLines, UserSession::kEpsg);
    c.session.Add(c.store.AddArguments("Lines"), "Lines");
}

// Fill to catchment longest flow paths, the first form choosing the DEM, streams from 10 cells.
const std::vector<Step>& kTerrainChain = TerrainChainSteps();

// What the chain makes of the plane, by hand: one catchment, drainage line, drainage point and
// longest flow path a row; each catchment its row of 40 cells; each path from the first
// column's centre to the last's. A shapefile has no multi-part types of its own.
std::vector<ClassCheck> ChainClasses(StoreKind store)
{
    const bool shapefile = store == StoreKind::ShapefileFolder;
    const std::string polygons = shapefile ? "Polygon" : "Multi Polygon";
    const std::string lines = shapefile ? "Line String" : "Multi Line String";
    return {
        {"Catchment", polygons, kRows, UserSession::kEpsg, {{"NerinID", "Integer"}}},
        {"DrainageLine", lines, kRows},
        {"DrainagePoint", "Point", kRows},
        {"LongestFlowPathCat", lines, kRows},
    };
}
const std::vector<ValueCheck> kChainValues = {
    {"SELECT SUM(OGR_GEOM_AREA) FROM Catchment", kCols* kRows* kCellArea, 1e-3},
    {"SELECT MIN(OGR_GEOM_AREA) FROM Catchment", kCols* kCellArea, 1e-3},
    {"SELECT MAX(LengthDown) FROM LongestFlowPathCat", (kCols - 1) * UserSession::kCell, 1e-6},
    {"SELECT MIN(LengthDown) FROM LongestFlowPathCat", (kCols - 1) * UserSession::kCell, 1e-6},
    // every feature numbered
    {"SELECT COUNT(*) FROM Catchment WHERE NerinID IS NULL", 0},
};
const std::vector<GridCheck> kChainGrids = {
    {"Layers/FlowDirGrid.tif", "dem.tif", 1.0},
    {"Layers/FlowAccGrid.tif", "dem.tif", 0.0, kCols - 1.0, (kCols - 1) / 2.0},
    {"Layers/CatchmentGrid.tif", "dem.tif", 1.0, double(kRows)},
};

void ChainCells(CaseContext& c)
{
    // Inside the plane each cell drains east (direction 1), and a cell's accumulation is the
    // number of cells west of it.
    EXPECT_EQ(GdalCell(c.session / "Layers/FlowDirGrid.tif", 20, 15), 1.0);
    for (int col : {0, 9, 10, 39})
        EXPECT_EQ(GdalCell(c.session / "Layers/FlowAccGrid.tif", col, 15), double(col)) << col;
    // Streams start where 10 cells drain through.
    EXPECT_EQ(GdalCell(c.session / "Layers/StreamGrid.tif", 9, 15), std::nullopt);
    EXPECT_EQ(GdalCell(c.session / "Layers/StreamGrid.tif", 10, 15), 1.0);
}

// The fields the later steps add to the catchments and drainage lines bear the names they are
// given, as the fields made with the classes do: a database's own SQL, which folds unquoted
// names, finds them by their quoted names.
void ChainFieldNames(CaseContext& c)
{
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"Catchment", {"NerinID: Integer", "NextDownID: Integer"}},
        {"DrainageLine", {"DrainID: Integer", "NextDownID: Integer"}}};
    for (const auto& [layer, fields] : expected) {
        const auto found = OgrSummary(c.outputs, layer);
        for (const std::string& field : fields)
            EXPECT_EQ(std::count(found.fields.begin(), found.fields.end(), field), 1)
                << layer << " " << field << "\n"
                << found.text;
    }
    if (c.store.Kind() != StoreKind::PostGIS)
        return;
    const auto counted = RunGdalTool({"ogrinfo", "-ro", "-q", c.outputs, "-sql",
                                      R"(SELECT (SELECT COUNT("NextDownID") FROM "Catchment") + )"
                                      R"((SELECT COUNT("DrainID") FROM "DrainageLine") AS n)"});
    EXPECT_NE(counted.out.find("n (Integer64) = " + std::to_string(2 * kRows)), std::string::npos)
        << counted.out << counted.err;
}

Case TerrainChain(std::string name, StoreKind store, std::string waitsFor = {})
{
    return {.name = std::move(name),
            .store = store,
            .targetStore = store != StoreKind::GeoPackage,
            .waitsFor = std::move(waitsFor),
            .prepare = PlaneInTheMap,
            .steps = kTerrainChain,
            .classes = ChainClasses(store),
            .grids = kChainGrids,
            .values = kChainValues,
            .check = [](CaseContext& c) {
                ChainCells(c);
                ChainFieldNames(c);
            }};
}

// The chain on a cut of a real DEM, as it comes (geographic, its corner on no round number) or
// warped to UTM: every grid on the DEM's cells, every class in its coordinate system, each
// catchment's longest flow path one line.
Case TerrainChainOnARealDem(std::string name, GridFrame frame, double utmCell)
{
    return {.name = std::move(name),
            .frame = frame,
            .prepare =
                [utmCell](CaseContext& c) {
                    c.session.Add({c.session.RealDem("dem", 1210, 560, 160, 120, utmCell).string()},
                                  "DEM");
                },
            .steps = kTerrainChain,
            .classes = {{"Catchment", "Multi Polygon"},
                        {"DrainageLine", "Multi Line String"},
                        {"DrainagePoint", "Point"},
                        {"LongestFlowPathCat", "Multi Line String"}},
            .grids = {{"Layers/FlowDirGrid.tif", "dem.tif"},
                      {"Layers/FlowAccGrid.tif", "dem.tif"},
                      {"Layers/CatchmentGrid.tif", "dem.tif"}},
            .values = {{"SELECT COUNT(*) FROM Catchment WHERE NerinID IS NULL", 0}},
            .check =
                [](CaseContext& c) {
                    ExpectValidShapes(c.outputs, "Catchment");
                    ExpectLinesInOnePiece(c.outputs, "LongestFlowPathCat");
                }};
}

// A location naming the store's connection file by its path (beside the document), or a copy
// of it in the user's "Database Connections" by its name in the catalogue.
std::string ConnectionLocation(CaseContext& c, bool byPath)
{
    if (byPath)
        return c.store.Workspace();
    const auto file = c.session.DatabaseConnections() / "pgterr.dembrel";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(c.store.Workspace(), file);
    return "Database Connections/pgterr.dembrel";
}

// Catchment polygons made again into a schema named by a connection file, by its path or by its
// name in the catalogue: the class of the first run is the class the second replaces, and it
// holds one catchment a row.
Case CatchmentPolygonsAgain(std::string name, bool byPath)
{
    return {
        .name = std::move(name),
        .store = StoreKind::PostGIS,
        .readStore = true,
        .prepare =
            [byPath](CaseContext& c) {
                PlaneInTheMap(c);
                c.session.TargetVectorsTo(ConnectionLocation(c, byPath));
                for (auto step = kTerrainChain.begin(); step != kTerrainChain.begin() + 7; ++step) {
                    const auto run = c.session.Run(step->command, step->answers);
                    ASSERT_EQ(run.exitCode, 0) << step->command << "\n" << run.out << run.err;
                    ASSERT_NE(run.out.find(step->says), std::string::npos) << run.out;
                }
            },
        .steps = {kTerrainChain[6]},
        .classes = {{"Catchment", "Multi Polygon", kRows}},
        .values = {{"SELECT SUM(OGR_GEOM_AREA) FROM Catchment", kCols * kRows * kCellArea, 1e-3}}};
}

// The chain into a GeoPackage that ogr2ogr made, the user's data in it: it has none of the
// identifier tables, which the run makes.
Case TerrainChainIntoAGeoPackageOfAnotherProgram()
{
    Case row = TerrainChain("TerrainChainIntoAGeoPackageOfAnotherProgram", StoreKind::GeoPackage);
    row.targetStore = true;
    row.prepare = [](CaseContext& c) {
        PlaneInTheMap(c);
        c.store.Load("Gauges", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "g"}, "geometry": {"type": "Point",
  "coordinates": [500615, 4399535]}}]})",
                     UserSession::kEpsg);
    };
    row.classes.push_back({"Gauges", "Point", 1});
    row.classes.push_back({"NERINIDTABLE", "None", 1, std::nullopt});
    row.classes.push_back({"LAYERKEYTABLE", "None", 0, std::nullopt});
    return row;
}

// In a shapefile folder the chain's catchments get their centroids; a geometric network, whose
// classes no shapefile can hold, is refused naming why, and nothing of it stays.
Case CentroidsAndARefusedNetworkInAShapefileFolder()
{
    Case row =
        TerrainChain("CentroidsAndARefusedNetworkInAShapefileFolder", StoreKind::ShapefileFolder);
    row.steps.push_back(
        {"Quellith9.clsWshCentroid",
         {"form frmInputs: choose CboInputs(0)=Catchment; press cmdOK", "msgbox: Yes"},
         "Centroid computation successfully completed!"});
    row.steps.push_back({"Quellith9.clsNerinNetworkGen",
                         {"form frmInputs: choose CboInputs(0)=DrainageLine; choose "
                          "CboInputs(1)=Catchment; choose CboInputs(2)=DrainagePoint; press cmdOK"},
                         "a geometric network needs a personal geodatabase or a multi-user "
                         "database,Operation cancelled!",
                         1});
    row.classes.push_back({"Centroid", "Point", kRows});
    row.check = [](CaseContext& c) {
        ChainCells(c);
        for (const char* file : {"NerinEdge.shp", "NerinJunction.shp"})
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(c.outputs) / file)) << file;
    };
    return row;
}

// NerinIDs and from/to nodes given to the user's own lines where they are: the lines "a" and
// "b" follow each other and "c" joins their common end, four nodes in all.
Case NumberedLines(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .readStore = true,
        .prepare = LinesInTheMap,
        .steps = {{"Quellith9.clsAssignNerinID",
                   {"form frmAssignNerinID: tick lboLayers=Lines; press cmdOK"},
                   "The NerinIDs ranged from 1 to 3."},
                  {"Quellith9.clsGenerateFNTN",
                   {"form frmInputs: choose CboInputs(0)=Lines; press cmdOK"},
                   "Generating From Node To Node successfully completed!"}},
        .classes = {{"Lines", "Line String", 3, UserSession::kEpsg}},
        .values = {{"SELECT COUNT(DISTINCT NerinID) FROM Lines", 3},
                   {"SELECT MIN(NerinID) FROM Lines", 1},
                   {"SELECT MAX(NerinID) FROM Lines", 3}},
        .check =
            [](CaseContext& c) {
                std::map<std::string, std::pair<std::string, std::string>> nodes;
                for (auto& row : OgrRows(c.outputs, "SELECT * FROM Lines"))
                    nodes[row["name"]] = {row["from_node"], row["to_node"]};
                ASSERT_EQ(nodes.size(), 3u);
                EXPECT_EQ(nodes["a"].second, nodes["b"].first);
                EXPECT_EQ(nodes["c"].second, nodes["a"].second);
                const std::set<std::string> distinct{nodes["a"].first, nodes["a"].second,
                                                     nodes["b"].second, nodes["c"].first};
                EXPECT_EQ(distinct.size(), 4u);
                EXPECT_EQ(distinct.count(""), 0u);
            },
    };
}

// The NerinIDs of the classes of a shapefile folder (those with the field), as ogr2ogr reads
// them.
std::vector<double> NerinIdsIn(const std::filesystem::path& folder)
{
    std::vector<double> ids;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".shp")
            continue;
        const std::string layer = entry.path().stem().string();
        if (OgrSummary(folder.string(), layer).FieldType("NerinID").empty())
            continue;
        for (const auto& row : OgrRows(folder.string(), "SELECT NerinID FROM \"" + layer + "\""))
            ids.push_back(std::stod(row.at("nerinid")));
    }
    return ids;
}

// A shapefile folder is one target location with one set of identifier tables, its feature
// dataset "Layers" included: after the chain made its classes in Layers/, the NerinIDs the user
// gives their own lines in the folder go on above every NerinID of the chain's.
Case NerinIdsOfTheUsersShapefileAfterTheChain()
{
    Case row = TerrainChain("NerinIDsOfTheUsersShapefileGoOnAboveTheChainsInItsFolder",
                            StoreKind::ShapefileFolder);
    row.prepare = [](CaseContext& c) {
        PlaneInTheMap(c);
        LinesInTheMap(c);
    };
    // The form lists the workspaces of the map's layers, the newest first: the chain's
    // feature dataset, then the folder.
    row.steps.push_back(
        {"Quellith9.clsAssignNerinID",
         {"form frmAssignNerinID: pick cboWorkspace=1; tick lboLayers=Lines; press cmdOK"},
         "The NerinIDs ranged from "});
    row.check = [](CaseContext& c) {
        ChainCells(c);
        const std::filesystem::path folder = c.store.Workspace();
        const auto chain = NerinIdsIn(folder / "Layers");
        ASSERT_GE(chain.size(), std::size_t(kRows));
        const double highest = *std::max_element(chain.begin(), chain.end());
        std::set<double> lines;
        for (const auto& line : OgrRows(folder.string(), "SELECT NerinID FROM Lines"))
            lines.insert(std::stod(line.at("nerinid")));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_GT(*lines.begin(), highest) << "the chain's NerinIDs went up to " << highest;
        EXPECT_TRUE(std::filesystem::exists(folder / "NERINIDTABLE.dbf"));
        EXPECT_FALSE(std::filesystem::exists(folder / "Layers" / "NERINIDTABLE.dbf"));
    };
    return row;
}

// A shapefile folder whose feature dataset kept identifier tables of its own, as an earlier
// version left it: Catchment in Layers/ holds NerinIDs 1 and 2 and its table's counter stands at
// 2. The user's lines in the folder are numbered from 3 on.
Case NerinIdsAboveTheOwnTablesOfLayers()
{
    return {
        .name = "NerinIDsInAShapefileFolderGoOnAboveTheOwnTablesOfItsLayers",
        .store = StoreKind::ShapefileFolder,
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                UserStore layers(c.store.Workspace(), StoreKind::ShapefileFolder, "Layers");
                const GridFrame& frame = c.session.Frame();
                layers.Load("Catchment",
                            FeatureCollection(
                                {Feature(R"("NerinID": 1)", BoxGeometry(frame, 0, 0, 10, 1)),
                                 Feature(R"("NerinID": 2)", BoxGeometry(frame, 0, 1, 10, 2))}),
                            frame.epsg);
                layers.Load(
                    "NERINIDTABLE",
                    FeatureCollection({Feature(R"("LAYERKEY": "OTHERS", "NERINID": 2)", "null")}),
                    frame.epsg, {"-nlt", "NONE"});
                c.session.Add(layers.AddArguments("Catchment"), "Catchment");
                LinesInTheMap(c);
            },
        .steps = {{"Quellith9.clsAssignNerinID",
                   {"form frmAssignNerinID: tick lboLayers=Lines; press cmdOK"},
                   "The NerinIDs ranged from 3 to 5."}},
        .values = {{"SELECT COUNT(DISTINCT NerinID) FROM Lines", 3},
                   {"SELECT MIN(NerinID) FROM Lines", 3},
                   {"SELECT MAX(NerinID) FROM Lines", 5}},
        .check =
            [](CaseContext& c) {
                const std::filesystem::path layers =
                    std::filesystem::path(c.store.Workspace()) / "Layers";
                EXPECT_EQ(NerinIdsIn(layers), (std::vector<double>{1, 2}));
            },
    };
}

// The TQRS longest flow path on the eastward plane at a corner on no round number, with a block
// of 5 x 5 cells of no data at the top from column 20: two drainage areas of ten rows of the
// plane each, and a third over the block, where no path can start. The run skips the third,
// names it, and makes the paths of the other two.
Case TqrsPathsBesideAnAreaWithoutAStartCell()
{
    return {
        .name = "TqrsLongestFlowPathsSkipAnAreaWithoutAStartCell",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({c.session
                                   .Grid("dem", kCols, kRows,
                                         [](int col, int row) {
                                             return row < 5 && col >= 20 && col < 25
                                                        ? -9999.0
                                                        : 120.0 - 0.5 * col;
                                         })
                                   .string()},
                              "DEM");
                const GridFrame& frame = c.session.Frame();
                c.store.Load(
                    "Areas",
                    FeatureCollection(
                        {Feature(R"("NerinID": 1)", BoxGeometry(frame, 0, 0, kCols, 10)),
                         Feature(R"("NerinID": 2)", BoxGeometry(frame, 0, 10, kCols, 20)),
                         Feature(R"("NerinID": 3)", BoxGeometry(frame, 20, kRows - 5, 25, kRows))}),
                    frame.epsg);
                c.session.Add(c.store.AddArguments("Areas"), "Areas");
            },
        .steps = {kTerrainChain[0],
                  kTerrainChain[1],
                  kTerrainChain[2],
                  kTerrainChain[3],
                  {"Quellith9.clsWshLongestFPTQRS",
                   {"form frmInputs: choose CboInputs(0)=DEM; choose CboInputs(4)=Areas; press "
                    "cmdOK",
                    "msgbox: Yes", "msgbox: Yes",
                    "form frmFlowPathTQRS: type txtCellsSmall=2; press cmdOK"},
                   "No start cell of a flow path was found in the drainage area with NerinID 3: "
                   "it was skipped."}},
        .classes = {{"LongestFlowPath", "Multi Line String", 2}},
        .values = {{"SELECT COUNT(*) FROM LongestFlowPath WHERE DrainID = 1", 1},
                   {"SELECT COUNT(*) FROM LongestFlowPath WHERE DrainID = 2", 1},
                   {"SELECT COUNT(*) FROM LongestFlowPath WHERE DrainID = 3", 0}},
        // Each path runs along its area's rows, east down the plane.
        .check =
            [](CaseContext& c) {
                const GridFrame& frame = c.session.Frame();
                for (const auto& row : OgrRows(c.outputs, "SELECT * FROM LongestFlowPath")) {
                    const std::string& wkt = row.at("wkt");
                    std::vector<double> ys;
                    const std::regex pair(R"(([-0-9.e]+) ([-0-9.e]+))");
                    for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), pair);
                         it != std::sregex_iterator(); ++it)
                        ys.push_back(std::stod((*it)[2]));
                    ASSERT_GE(ys.size(), 2u) << wkt;
                    const double low = row.at("drainid") == "1" ? frame.Y(0) : frame.Y(10);
                    for (const double y : ys) {
                        EXPECT_GT(y, low) << wkt;
                        EXPECT_LT(y, low + 10 * frame.cell) << wkt;
                    }
                }
            },
    };
}

// A flow path drawn by another program along the centres of row 15, from column 2 to 30, with
// the NerinID the 3D line tools key their rows by.
void FlowPathInTheMap(CaseContext& c)
{
    PlaneInTheMap(c);
    c.store.Load("FlowPath", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"NerinID": 7}, "geometry": {"type": "LineString",
  "coordinates": [[500075, 4399535], [500915, 4399535]]}}]})",
                 UserSession::kEpsg, {"-lco", "FID=OBJECTID"});
    c.session.Add(c.store.AddArguments("FlowPath"), "FlowPath");
}

const Step kConstruct3DLine = {
    "Quellith9.clsConstruct3DLine",
    {"form frmInputs: choose CboInputs(0)=FlowPath; choose CboInputs(1)=DEM; press cmdOK"},
    "Constructing 3D Line successfully completed!"};

// Slope of the eastward plane in the map, the Z-unit question answered Yes: the grid on the
// DEM's cells and in its system, the percent rise of each row as given.
Case SlopeOf(std::string name, void (*prepare)(CaseContext&), std::string dem, int epsg,
             double (*percent)(int row))
{
    return {
        .name = std::move(name),
        .prepare = prepare,
        .steps = {{"Quellith9.clsSlope",
                   {"form frmInputs: choose CboInputs(0)=DEM; press cmdOK", "msgbox: Yes"},
                   "Z-unit is not defined for input raster DEM."}},
        .check =
            [dem, epsg, percent](CaseContext& c) {
                const auto slope = GdalSummary(c.session / "Layers/WshSlope.tif");
                EXPECT_TRUE(slope.SameGeometryAs(GdalSummary(c.session / dem)));
                EXPECT_EQ(slope.epsg, epsg);
                for (const auto& [col, row] : {std::pair{20, 15}, {1, 1}, {38, 28}}) {
                    const auto value = GdalCell(c.session / "Layers/WshSlope.tif", col, row);
                    ASSERT_TRUE(value) << col << "," << row;
                    EXPECT_NEAR(*value, percent(row), 1e-4) << col << "," << row;
                }
            },
    };
}

// The vertices of a WKT text as ogr2ogr writes it, in their order (x, y; a Z is skipped).
std::vector<std::pair<double, double>> Vertices(const std::string& wkt)
{
    std::vector<std::pair<double, double>> points;
    static const std::regex vertex(R"(([-0-9.e]+) ([-0-9.e]+)( [-0-9.e]+)?)");
    for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), vertex);
         it != std::sregex_iterator(); ++it)
        points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return points;
}

// The chain up to the adjoint catchments: what the map tools delineate on.
const std::vector<Step> kChainToAdjointCatchments(kTerrainChain.begin(), kTerrainChain.begin() + 9);

// Point Delineation clicked on the stream of row 15 at column 20 (a stream cell: no snapping):
// its watershed is the row's first 21 cells, its outlet the clicked cell's centre.
Case PointDelineation()
{
    const double x = UserSession::CellX(20), y = UserSession::kY0 + (kRows - 15 - 0.5) * 30;
    std::vector<Step> steps = kChainToAdjointCatchments;
    steps.push_back({"Quellith9.clsPntDelineate",
                     {"form frmPntDelineation: type txtName=Outlet; type txtComment=by hand; press "
                      "cmdOK"},
                     "",
                     0,
                     {"--click-map", std::to_string(x) + "," + std::to_string(y)}});
    return {
        .name = "PointDelineationAtAClick",
        .prepare = PlaneInTheMap,
        .steps = steps,
        .classes = {{"Watershed", "Multi Polygon", 1, UserSession::kEpsg, {{"NerinID", "Integer"}}},
                    {"WatershedPoint", "Point", 1, UserSession::kEpsg, {{"DrainID", "Integer"}}}},
        .values = {{"SELECT SUM(OGR_GEOM_AREA) FROM Watershed", 21 * kCellArea, 1e-3}},
        .check =
            [x, y](CaseContext& c) {
                const auto watershed = OgrRows(c.outputs, "SELECT * FROM Watershed");
                const auto outlet = OgrRows(c.outputs, "SELECT * FROM WatershedPoint");
                ASSERT_EQ(watershed.size(), 1u);
                ASSERT_EQ(outlet.size(), 1u);
                EXPECT_EQ(outlet[0].at("wkt"),
                          "POINT (" + std::to_string(int(x)) + " " + std::to_string(int(y)) + ")");
                EXPECT_EQ(outlet[0].at("drainid"), watershed[0].at("nerinid"));
                EXPECT_NE(watershed[0].at("nerinid"), "");
                EXPECT_EQ(outlet[0].at("name"), "Outlet");
                EXPECT_EQ(watershed[0].at("name"), "Outlet");
                double west = 1e300, east = -1e300;
                for (const auto& [vx, vy] : Vertices(watershed[0].at("wkt"))) {
                    west = std::min(west, vx);
                    east = std::max(east, vx);
                }
                EXPECT_DOUBLE_EQ(west, UserSession::kX0);
                EXPECT_DOUBLE_EQ(east, x + UserSession::kCell / 2);
            },
    };
}

// Adjoint catchments made again where the user's GeoPackage keeps the rows of the first run (a
// trigger of the user's, set by ogrinfo, refuses every delete): the run fails with the
// database's reason and leaves the folder as it was, the first run's rows in place.
Case AdjointCatchmentsAgainWhereTheDatabaseKeepsTheRows()
{
    Step again = kTerrainChain[8];
    again.answers = {"form frmInputs: type txtOutputs(0)=AdjointCatchment; press cmdOK"};
    again.says = "rows are kept";
    again.exitCode = 1;
    return {
        .name = "AdjointCatchmentsAgainWhereTheDatabaseKeepsTheRows",
        .frame = kGeographic,
        .prepare =
            [](CaseContext& c) {
                // A cut of the real DEM as it comes: its catchments have adjoint catchments.
                c.session.Add({c.session.RealDem("dem", 1210, 560, 160, 120).string()}, "DEM");
                for (const Step& step : kChainToAdjointCatchments)
                    RunStep(c.session, step);
                const auto guarded = RunGdalTool(
                    {"ogrinfo", "-q", "-update", c.outputs, "-sql",
                     "CREATE TRIGGER keep_adjoint BEFORE DELETE ON \"AdjointCatchment\" BEGIN "
                     "SELECT RAISE(ABORT, 'rows are kept'); END"});
                ASSERT_EQ(guarded.exitCode, 0) << guarded.err;
            },
        .steps = {again},
        .classes = {{"AdjointCatchment", "Multi Polygon"}},
    };
}

// A 3D line of a flow path given an output name the target store would refuse: the dialog
// refuses it with the store's own rule before any work (the store refused it only once the
// work was done), the run fails with it and leaves the folder as it was.
Case Line3DRefusesAnOutputName(std::string name, StoreKind store, std::string output)
{
    return {
        .name = std::move(name),
        .store = store,
        .targetStore = store != StoreKind::GeoPackage,
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                const GridFrame& frame = c.session.Frame();
                c.store.Load("FlowPath",
                             FeatureCollection({Feature(R"("NerinID": 7)",
                                                        LineGeometry(frame, 2.5, 5.5, 17.5, 5.5))}),
                             frame.epsg);
                c.session.Add(c.store.AddArguments("FlowPath"), "FlowPath");
            },
        .steps = {{"Quellith9.clsConstruct3DLine",
                   {"form frmInputs: choose CboInputs(0)=FlowPath; choose CboInputs(1)=DEM; type "
                    "txtOutputs(0)=" +
                    output + "; press cmdOK"},
                   "message box \"Construct 3D Line\": The name \"" + output +
                       "\" is not valid for a dataset of ",
                   1}},
    };
}

// A command of the library when its configuration cannot be read (cut in half, as a copy that
// was interrupted leaves it) since before the document was made, so that the document stored
// none: the run fails naming the file and where its reading stopped, and makes nothing.
Case FillSinksWithAnUnreadableConfiguration()
{
    return {
        .name = "FillSinksWithAnUnreadableConfigurationFailsNamingIt",
        .plugins = {"Quellith9.so", "Corelane9.so", "QuellithTools.xml", "QuellithHelp.html"},
        .prepare =
            [](CaseContext& c) {
                CutInHalf(c.session / ".user" / "plugins" / "QuellithTools.xml");
                std::filesystem::remove(c.session.Document());
                c.session.NewDocument();
                PlaneInTheMap(c);
            },
        .check =
            [](CaseContext& c) {
                const auto file = c.session / ".user" / "plugins" / "QuellithTools.xml";
                const auto run = c.session.Run(kTerrainChain[0].command, {"msgbox: OK"});
                EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
                const std::string says = "plotvane: error: The configuration file " +
                                         file.string() + " cannot be read: ";
                EXPECT_EQ(run.err.rfind(says, 0), 0u) << run.err;
                EXPECT_NE(run.err.find(LastLinePlace(file)), std::string::npos) << run.err;
                EXPECT_EQ(run.err.substr(run.err.size() - 3), ").\n") << run.err;
                EXPECT_FALSE(std::filesystem::exists(c.session / "Layers" / "NerinDEM.tif"));
            },
    };
}

// The configuration cut short once the document was made, which stored the configuration in
// force then: the document's own stands in, the status line says so, and the sinks are filled
// as with the file shipped.
Case FillSinksOnTheStoredConfiguration()
{
    return {
        .name = "FillSinksRunOnTheDocumentsConfigurationWhenTheFileIsCutShort",
        .plugins = {"Quellith9.so", "Corelane9.so", "QuellithTools.xml", "QuellithHelp.html"},
        .prepare = PlaneInTheMap,
        .check =
            [](CaseContext& c) {
                const auto file = c.session / ".user" / "plugins" / "QuellithTools.xml";
                CutInHalf(file);
                const auto run = c.session.Run(kTerrainChain[0].command, kTerrainChain[0].answers);
                ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
                const auto warning = run.out.find("status: Warning: The configuration file " +
                                                  file.string() + " cannot be read: ");
                ASSERT_NE(warning, std::string::npos) << run.out;
                const std::string line =
                    run.out.substr(warning, run.out.find('\n', warning) - warning);
                EXPECT_NE(line.find(LastLinePlace(file)), std::string::npos) << line;
                EXPECT_EQ(line.substr(line.find(").")), "). The configuration stored in the "
                                                        "document is used.")
                    << line;
                EXPECT_NE(run.out.find(kTerrainChain[0].says), std::string::npos) << run.out;
                // The plane has no sinks: the filled grid is the plane, 120 m down to 100.5 m.
                const auto filled = GdalSummary(c.session / "Layers" / "NerinDEM.tif");
                ASSERT_TRUE(filled.exists) << filled.text << run.out;
                EXPECT_TRUE(filled.SameGeometryAs(GdalSummary(c.session / "dem.tif")));
                EXPECT_EQ(filled.minimum, 120 - 0.5 * (kCols - 1)) << filled.text;
                EXPECT_EQ(filled.maximum, 120) << filled.text;
            },
    };
}

// The network of the chain's drainage lines: each row's line from column 10 (where streams
// start) to column 39 is an edge between an inlet and an outlet junction, the inlet draining to
// the outlet, the outlet to nothing (-1).
Case NerinNetwork()
{
    std::vector<Step> steps(kTerrainChain.begin(), kTerrainChain.begin() + 10); // to the points
    steps.push_back(
        {"Quellith9.clsNerinNetworkGen", {}, "Nerin Network Generation successfully completed!"});
    return {
        .name = "NerinNetworkOfTheDrainageLines",
        .prepare = PlaneInTheMap,
        .steps = steps,
        .classes = {{"NerinEdge",
                     "Multi Line String",
                     kRows,
                     UserSession::kEpsg,
                     {{"NerinID", "Integer"}}},
                    {"NerinJunction",
                     "Point",
                     2 * kRows,
                     UserSession::kEpsg,
                     {{"NERINID", "Integer"}, {"NextDownID", "Integer"}}}},
        .values = {{"SELECT COUNT(*) FROM NerinJunction WHERE NextDownID = -1", kRows},
                   {"SELECT COUNT(DISTINCT NERINID) FROM NerinJunction", 2 * kRows},
                   {"SELECT COUNT(DISTINCT NerinID) FROM NerinEdge", kRows}},
        .check =
            [](CaseContext& c) {
                const double inletX = UserSession::CellX(10),
                             outletX = UserSession::CellX(kCols - 1);
                std::map<std::string, std::pair<double, double>> junctions;
                std::map<std::string, std::string> downstream;
                for (auto& row : OgrRows(c.outputs, "SELECT * FROM NerinJunction")) {
                    const auto at = Vertices(row["wkt"]);
                    ASSERT_EQ(at.size(), 1u) << row["wkt"];
                    junctions[row["nerinid"]] = at[0];
                    downstream[row["nerinid"]] = row["nextdownid"];
                }
                for (const auto& [id, at] : junctions) {
                    if (at.first == outletX) {
                        EXPECT_EQ(downstream[id], "-1") << id;
                        continue;
                    }
                    EXPECT_EQ(at.first, inletX) << id;
                    ASSERT_TRUE(junctions.count(downstream[id])) << id;
                    EXPECT_EQ(junctions[downstream[id]], std::pair(outletX, at.second)) << id;
                }
                for (auto& row : OgrRows(c.outputs, "SELECT * FROM NerinEdge")) {
                    const auto line = Vertices(row["wkt"]);
                    ASSERT_GE(line.size(), 2u) << row["wkt"];
                    EXPECT_EQ(line.front().first, inletX) << row["wkt"];
                    EXPECT_EQ(line.back().first, outletX) << row["wkt"];
                    EXPECT_EQ(line.front().second, line.back().second) << row["wkt"];
                }
            },
    };
}

// Centroids of the areas a user selected on the command line: a 300 m square, a rectangle left
// out of the selection, and an L of a 600 x 300 m and a 300 x 300 m rectangle, whose centroid
// lies 250 m from its west and south sides ((180 000 x 150 + 90 000 x 450) / 270 000).
Case CentroidsOfSelectedAreas(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .prepare =
            [](CaseContext& c) {
                c.store.Load("Areas", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"NerinID": 1}, "geometry": {"type": "Polygon",
  "coordinates": [[[500000, 4399100], [500300, 4399100], [500300, 4399400], [500000, 4399400],
  [500000, 4399100]]]}},
 {"type": "Feature", "properties": {"NerinID": 2}, "geometry": {"type": "Polygon",
  "coordinates": [[[500300, 4399100], [500900, 4399100], [500900, 4399400], [500300, 4399400],
  [500300, 4399100]]]}},
 {"type": "Feature", "properties": {"NerinID": 3}, "geometry": {"type": "Polygon",
  "coordinates": [[[501000, 4399100], [501600, 4399100], [501600, 4399400], [501300, 4399400],
  [501300, 4399700], [501000, 4399700], [501000, 4399100]]]}}]})",
                             UserSession::kEpsg);
                c.session.Add(c.store.AddArguments("Areas"), "Areas");
            },
        .steps = {{"Quellith9.clsWshCentroid",
                   {"form frmInputs: choose CboInputs(0)=Areas; press cmdOK"},
                   "Centroid computation successfully completed!",
                   0,
                   {"--select", "Areas=NerinID <> 2"}}},
        .classes = {{"Centroid", "Point", 2, UserSession::kEpsg, {{"DrainID", "Integer"}}}},
        .check =
            [](CaseContext& c) {
                std::map<std::string, std::string> centroids;
                for (auto& row : OgrRows(c.outputs, "SELECT * FROM Centroid"))
                    centroids[row["drainid"]] = row["wkt"];
                EXPECT_EQ(centroids,
                          (std::map<std::string, std::string>{{"1", "POINT (500150 4399250)"},
                                                              {"3", "POINT (501250 4399350)"}}));
            },
    };
}

// The areas a user copied with ogr2ogr from the chain's catchments, each catchment's NerinID as
// its DrainID in a GeoPackage INTEGER column (OGR's 64-bit integer), their outlets found by the
// drainage point proximity on the network of the chain's drainage lines: each area's outlet is
// the junction on its drainage point, the end of its row's line.
Case StoreAreaOutletsWithAnOgrIntegerField()
{
    return {
        .name = "StoreAreaOutletsWithAnOgrIntegerField",
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                std::vector<Step> steps(kTerrainChain.begin(), kTerrainChain.begin() + 10);
                steps.push_back({"Quellith9.clsNerinNetworkGen", {}});
                for (const Step& step : steps) {
                    const auto run = c.session.Run(step.command, step.answers);
                    ASSERT_EQ(run.exitCode, 0) << step.command << "\n" << run.out << run.err;
                }
                RunGdalTool({"ogr2ogr", "-f", "GPKG", c.store.OgrName(),
                             (c.session / "map.gpkg").string(), "-dialect", "OGRSQL", "-sql",
                             "SELECT NerinID AS DrainID FROM Catchment", "-nln", "Areas", "-nlt",
                             "MULTIPOLYGON", "-mapFieldType", "Integer=Integer64"});
                c.session.Add(c.store.AddArguments("Areas"), "Areas");
            },
        .steps = {{"Quellith9.clsStoreAreaOutlets",
                   {"form frmStoreAreaOutlets: select optDrainID; press cmdOK",
                    "form frmInputs: choose CboInputs(0)=NerinJunction; choose "
                    "CboInputs(1)=Areas; choose CboInputs(2)=DrainagePoint; press cmdOK"},
                   "Area outlet determination successfully completed!"}},
        .classes = {{"Areas",
                     "Multi Polygon",
                     kRows,
                     UserSession::kEpsg,
                     {{"DrainID", "Integer64"}, {"JunctionID", "Integer"}}}},
        .check =
            [](CaseContext& c) {
                const std::string map = (c.session / "map.gpkg").string();
                std::map<std::string, std::string> pointOf, junctionAt;
                for (auto& row : OgrRows(map, "SELECT * FROM DrainagePoint"))
                    pointOf[row["drainid"]] = row["wkt"];
                for (auto& row : OgrRows(map, "SELECT * FROM NerinJunction"))
                    junctionAt[row["wkt"]] = row["nerinid"];
                const auto areas = OgrRows(c.outputs, "SELECT * FROM Areas");
                ASSERT_EQ(areas.size(), std::size_t(kRows));
                std::set<std::string> outlets;
                for (const auto& area : areas) {
                    const std::string drainId = area.at("drainid");
                    ASSERT_TRUE(pointOf.count(drainId)) << drainId;
                    const auto at = Vertices(pointOf[drainId]);
                    ASSERT_EQ(at.size(), 1u);
                    EXPECT_EQ(at[0].first, UserSession::CellX(kCols - 1)) << drainId;
                    ASSERT_TRUE(junctionAt.count(pointOf[drainId])) << pointOf[drainId];
                    EXPECT_EQ(area.at("junctionid"), junctionAt[pointOf[drainId]]) << drainId;
                    outlets.insert(area.at("junctionid"));
                }
                EXPECT_EQ(outlets.size(), std::size_t(kRows));
            },
    };
}

// The chain on larger cuts of the real DEM than the rows above, as it comes or warped to cells
// of 27.3 m, a size no binary fraction writes: however far from round numbers the cell corners
// lie, each catchment's longest flow path is one line.
Case LongestFlowPathsOnARealDem(std::string name, GridFrame frame, int col0, int row0, int cols,
                                int rows, double utmCell)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare =
            [=](CaseContext& c) {
                c.session.Add({c.session.RealDem("dem", col0, row0, cols, rows, utmCell).string()},
                              "DEM");
            },
        .steps = kTerrainChain,
        .classes = {{"LongestFlowPathCat", "Multi Line String"}},
        .check = [](CaseContext& c) { ExpectLinesInOnePiece(c.outputs, "LongestFlowPathCat"); }};
}

// The chain on a cut of the real DEM by its coast, where the land meets the sea's NoData
// cells, then the catchments' longest flow paths: every catchment has its path, or the closing
// text names it (a catchment of one cell that drains into the sea has a path of no length).
Case LongestFlowPathsBesideNoData()
{
    return {
        .name = "LongestFlowPathsBesideNoDataNameEveryCatchmentWithoutOne",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({c.session.RealDem("dem", 1918, 0, 60, 45, 90).string()}, "DEM");
            },
        .steps = std::vector<Step>(kTerrainChain.begin(), kTerrainChain.end() - 1),
        .check =
            [](CaseContext& c) {
                const auto run = c.session.Run("Quellith9.clsCatchmentLongestFp", {});
                ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
                std::set<std::string> named;
                const std::regex line("\r\nThe catchment ([0-9]+) has no longest flow path: ");
                for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), line);
                     it != std::sregex_iterator(); ++it)
                    named.insert((*it)[1]);
                std::set<std::string> withPath;
                for (const auto& row : OgrRows(c.outputs, "SELECT DrainID FROM LongestFlowPathCat"))
                    withPath.insert(row.at("drainid"));
                EXPECT_FALSE(named.empty());
                const double cell = FrameOfGrid(c.session / "dem.tif").cell;
                std::size_t catchments = 0;
                for (const auto& row :
                     OgrRows(c.outputs, "SELECT NerinID, OGR_GEOM_AREA AS area FROM Catchment")) {
                    ++catchments;
                    const auto& id = row.at("nerinid");
                    EXPECT_NE(withPath.count(id), named.count(id)) << id;
                    // Here, the catchments without a path are those of one cell.
                    if (named.count(id)) {
                        EXPECT_NEAR(std::stod(row.at("area")), cell * cell, 1e-6) << id;
                    }
                }
                EXPECT_EQ(withPath.size() + named.size(), catchments);
            },
    };
}

// The watershed longest flow path of every catchment of the chain on the cut warped to cells
// of 27.3 m, the catchments taken as the drainage areas: each path one line.
Case WatershedLongestFlowPathsOnARealDem()
{
    std::vector<Step> steps(kTerrainChain.begin(), kTerrainChain.begin() + 7); // to the polygons
    steps.push_back({"Quellith9.clsWshLongestFP",
                     {"form frmInputs: choose CboInputs(0)=Catchment; choose "
                      "CboInputs(1)=FlowDirGrid; press cmdOK",
                      "msgbox: Yes"},
                     "Longest flow path computation successfully completed!"});
    return {.name = "WatershedLongestFlowPathsOnACutOfTheRealDemWarpedToOddCells",
            .frame = kDemoUtm,
            .prepare =
                [](CaseContext& c) {
                    c.session.Add({c.session.RealDem("dem", 1000, 500, 150, 100, 27.3).string()},
                                  "DEM");
                },
            .steps = steps,
            .classes = {{"LongestFlowPath", "Multi Line String"}},
            .check = [](CaseContext& c) { ExpectLinesInOnePiece(c.outputs, "LongestFlowPath"); }};
}

// The watersheds and subwatersheds of points that another program put at the middle of the
// drainage lines, on a cut of the real DEM as it comes (geographic, its corners moved by the
// classes' coarse grid) or warped to cells of 27.3 m by 19.1 m. The traces cross the moved
// outlines at cell corners on their diagonal steps.
const std::vector<Step> kChainToAdjointPaths = [] {
    std::vector<Step> steps(kTerrainChain.begin(), kTerrainChain.end());
    steps[3].answers = {"form frmStreamThreshold: type txtNumberofCells=100; press cmdOK"};
    steps.push_back({"Quellith9.clsAssignNerinID",
                     {"form frmAssignNerinID: tick lboLayers=AdjointCatchment; select "
                      "optOverwriteYes; press cmdOK"}});
    steps.push_back({"Quellith9.clsAdjointLongestFP",
                     {},
                     "Longest flow path computation successfully completed!"});
    return steps;
}();

// A point class of the user's GeoPackage made by ogr2ogr: the middle vertex of every third
// drainage line, open and not snapped.
void MiddlesOfTheDrainageLines(CaseContext& c, const std::string& layer)
{
    const std::string map = (c.session / "map.gpkg").string();
    RunGdalTool({"ogr2ogr", "-update", map, map, "-nln", layer, "-nlt", "POINT", "-dialect",
                 "SQLite", "-sql",
                 "SELECT PointN(GeometryN(Shape, 1), NumPoints(GeometryN(Shape, 1)) / 2) AS geom, "
                 "0 AS BatchDone, 0 AS SnapOn, 'p' || DrainID AS Name, 'middle' AS Descript "
                 "FROM DrainageLine WHERE NumPoints(GeometryN(Shape, 1)) > 6 AND DrainID % 3 = 0"});
    c.session.Add({map, layer}, layer);
}

// The flow directions of a grid as gdal_translate writes them (XYZ), row by row from the top.
struct Directions {
    GridSummary grid;
    std::vector<int> codes;

    explicit Directions(const std::filesystem::path& file) : grid(GdalSummary(file))
    {
        const auto xyz =
            RunGdalTool({"gdal_translate", "-q", "-of", "XYZ", file.string(), "/vsistdout/"});
        std::istringstream in(xyz.out);
        double x = 0, y = 0, code = 0;
        while (in >> x >> y >> code)
            codes.push_back(int(code));
    }
    std::pair<int, int> CellAt(double x, double y) const
    {
        return {int(std::floor((x - grid.originX) / grid.cellX)),
                int(std::floor((y - grid.originY) / grid.cellY))};
    }
    std::pair<double, double> Centre(std::pair<int, int> cell) const
    {
        return {grid.originX + (cell.first + 0.5) * grid.cellX,
                grid.originY + (cell.second + 0.5) * grid.cellY};
    }
    // The step a cell drains by (columns, rows), none at the edge or without a direction.
    std::optional<std::pair<int, int>> Drain(std::pair<int, int> cell) const
    {
        if (cell.first < 0 || cell.second < 0 || cell.first >= grid.cols ||
            cell.second >= grid.rows)
            return std::nullopt;
        static const std::map<int, std::pair<int, int>> kSteps = {
            {1, {1, 0}},   {2, {1, 1}},    {4, {0, 1}},   {8, {-1, 1}},
            {16, {-1, 0}}, {32, {-1, -1}}, {64, {0, -1}}, {128, {1, -1}}};
        const auto found = kSteps.find(codes.at(std::size_t(cell.second) * grid.cols + cell.first));
        if (found == kSteps.end())
            return std::nullopt;
        return found->second;
    }
    double Length(std::pair<int, int> step) const
    {
        return std::hypot(step.first * grid.cellX, step.second * grid.cellY);
    }
};

// Each watershed's path against the D8 walk on the flow directions from the path's first cell:
// it passes every centre of the walk down to the watershed point's cell, in order, and is as
// long as the walk there and half the outlet cell's step beyond, where the flow leaves the
// watershed (the coarse grid moves that end by less than a thousandth of a cell).
void WatershedPathsFollowTheirCells(CaseContext& c)
{
    const Directions directions(c.session / "Layers/FlowDirGrid.tif");
    ASSERT_EQ(directions.codes.size(), std::size_t(directions.grid.cols) * directions.grid.rows);
    const double cell = std::min(std::abs(directions.grid.cellX), std::abs(directions.grid.cellY));
    std::map<std::string, std::string> outletOf;
    for (auto& row : OgrRows(c.outputs, "SELECT * FROM WatershedPoint"))
        outletOf[row["drainid"]] = row["wkt"];
    int compared = 0;
    for (const auto& path : OgrRows(c.outputs, "SELECT * FROM LongestFlowPath")) {
        const auto outlet = outletOf.find(path.at("drainid"));
        if (outlet == outletOf.end())
            continue; // a subwatershed's
        const auto vertices = Vertices(path.at("wkt"));
        if (vertices.empty())
            continue; // one cell
        SCOPED_TRACE("DrainID " + path.at("drainid"));
        const auto at = Vertices(outlet->second);
        ASSERT_EQ(at.size(), 1u);
        const auto last = directions.CellAt(at[0].first, at[0].second);
        auto walk = directions.CellAt(vertices.front().first, vertices.front().second);
        double length = 0;
        std::size_t next = 0; // the path's vertex that the walk's centre must be
        for (int steps = 0;; ++steps) {
            ASSERT_LT(steps, directions.grid.cols * directions.grid.rows) << "no outlet";
            const auto [x, y] = directions.Centre(walk);
            while (next < vertices.size() &&
                   std::hypot(vertices[next].first - x, vertices[next].second - y) > 1e-6 * cell)
                ++next;
            ASSERT_LT(next, vertices.size()) << "the centre " << x << " " << y << " is missing";
            const auto step = directions.Drain(walk);
            ASSERT_TRUE(step);
            if (walk == last) {
                length += directions.Length(*step) / 2;
                break;
            }
            length += directions.Length(*step);
            walk = {walk.first + step->first, walk.second + step->second};
        }
        double stored = 0;
        for (std::size_t i = 1; i < vertices.size(); ++i)
            stored += std::hypot(vertices[i].first - vertices[i - 1].first,
                                 vertices[i].second - vertices[i - 1].second);
        EXPECT_NEAR(stored, length, 1e-3 * cell);
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

Case WatershedPathsAcrossTheCoarseOutline(std::string name, GridFrame frame,
                                          std::function<std::filesystem::path(CaseContext&)> dem)
{
    return {.name = std::move(name),
            .frame = frame,
            .prepare =
                [dem](CaseContext& c) {
                    c.session.Add({dem(c).string()}, "DEM");
                    for (const Step& step : kChainToAdjointPaths) {
                        const auto run = c.session.Run(step.command, step.answers);
                        ASSERT_EQ(run.exitCode, 0) << step.command << "\n" << run.out << run.err;
                    }
                    MiddlesOfTheDrainageLines(c, "BatchPoint");
                    MiddlesOfTheDrainageLines(c, "SubBatchPoint");
                },
            .steps = {{"Quellith9.clsBatchWshDelineation",
                       {"form frmInputs: choose CboInputs(4)=BatchPoint; press cmdOK"},
                       "Batch watershed delineation successfully completed!"},
                      {"Quellith9.clsWshLongestFP",
                       {"form frmInputs: choose CboInputs(0)=Watershed; choose "
                        "CboInputs(1)=FlowDirGrid; press cmdOK",
                        "msgbox: Yes"},
                       "Longest flow path computation successfully completed!"},
                      {"Quellith9.BatchSubWshDelineation",
                       {"form frmInputs: choose CboInputs(2)=SubBatchPoint; press cmdOK"},
                       "Batch subwatershed delineation successfully completed!"},
                      {"Quellith9.clsSubWshLongestFP",
                       {"form frmInputs: choose CboInputs(1)=Subwatershed; choose "
                        "CboInputs(2)=SubwatershedPoint; press cmdOK"},
                       "Longest flow path computation successfully completed!"}},
            .classes = {{"LongestFlowPath", "Multi Line String"},
                        {"LongestFlowPathAdjCat", "Multi Line String"}},
            .check =
                [](CaseContext& c) {
                    ExpectLinesInOnePiece(c.outputs, "LongestFlowPath");
                    ExpectLinesInOnePiece(c.outputs, "LongestFlowPathAdjCat");
                    WatershedPathsFollowTheirCells(c);
                }};
}

// A cut of the real DEM warped by gdalwarp to UTM cells of 27.3 m by 19.1 m.
std::filesystem::path NarrowCellsOfTheRealDem(CaseContext& c)
{
    const auto cut = c.session.RealDem(".input-narrow", 1000, 500, 130, 100);
    const auto grid = c.session / "dem.tif";
    RunGdalTool({"gdalwarp", "-q", "-of", "GTiff", "-t_srs", "EPSG:32613", "-tr", "27.3", "19.1",
                 "-r", "bilinear", "-srcnodata", "-999", "-dstnodata", "-9999", cut.string(),
                 grid.string()});
    return grid;
}

// Rows with waitsFor wait for a fault to be mended; the text names it.
// The layers the document binds to tags in its map, as XML To File writes the configuration: tag
// and layer alias.
std::map<std::string, std::string> BoundLayers(CaseContext& c)
{
    const auto file = c.session / "configuration.xml";
    const auto written = c.session.Run("Toolgrove9.XML2File", {"file: " + file.string()});
    EXPECT_EQ(written.exitCode, 0) << written.out << written.err;
    std::ifstream in(file);
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::map<std::string, std::string> bound;
    const auto views = xml.find("<MapViews>");
    if (views == std::string::npos)
        return bound;
    static const std::regex layer(R"re(<QvLayer [^>]*TagName="([^"]*)" Alias="([^"]*)")re");
    for (auto it = std::sregex_iterator(xml.begin() + std::ptrdiff_t(views), xml.end(), layer);
         it != std::sregex_iterator(); ++it)
        bound.emplace((*it)[1], (*it)[2]);
    return bound;
}

void TheChainsGridsAreBound(CaseContext& c)
{
    const auto bound = BoundLayers(c);
    for (const auto& [tag, alias] :
         std::map<std::string, std::string>{{"RawDEM", "DEM"},
                                            {"FlowDirGrid", "FlowDirGrid"},
                                            {"FlowAccGrid", "FlowAccGrid"},
                                            {"StreamGrid", "StreamGrid"}}) {
        ASSERT_TRUE(bound.contains(tag)) << tag;
        EXPECT_EQ(bound.at(tag), alias) << tag;
    }
}

// The DEM bound by Data Management beneath a steeper grid the map lists first: Slope left to its
// defaults takes the bound DEM (0.5 m a cell), not the steeper grid (3 m a cell) that it proposes
// without the binding.
Case DataManagementBindingTakenBySlope(std::string name, GridFrame frame)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                c.session.Add({c.session
                                   .Grid("steep", kCols, kRows,
                                         [](int col, int) { return 200.0 - 3.0 * col; })
                                   .string()},
                              "Steep");
            },
        .steps = {{"Quellith9.clsDataMgmtWshed",
                   {"form frmInputs: choose CboInputs(0)=DEM; press cmdOK"}},
                  {"Quellith9.clsSlope",
                   {"msgbox: Yes"},
                   "Z-unit is not defined for input raster DEM."}},
        .grids = {{"Layers/WshSlope.tif", "dem.tif"}},
        .check =
            [](CaseContext& c) {
                EXPECT_EQ(BoundLayers(c)["RawDEM"], "DEM");
                for (const auto& [col, row] : {std::pair{20, 15}, {1, 1}, {38, 28}}) {
                    const auto value = GdalCell(c.session / "Layers/WshSlope.tif", col, row);
                    ASSERT_TRUE(value) << col << "," << row;
                    EXPECT_NEAR(*value, 100.0 * 0.5 / 30.0, 1e-4) << col << "," << row;
                }
            },
    };
}

// The eastward plane on the session's frame in a GeoTIFF that names no coordinate system, and a
// map whose system the user gave: the chain's grids take the map's system, as its feature
// classes do.
void PlaneWithoutASystemInAMapWithOne(CaseContext& c)
{
    const GridFrame& frame = c.session.Frame();
    std::ostringstream text;
    text << std::setprecision(17) << "ncols " << kCols << "\nnrows " << kRows << "\nxllcorner "
         << frame.x0 << "\nyllcorner " << frame.y0 << "\ncellsize " << frame.cell
         << "\nNODATA_value -9999\n";
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col)
            text << (col ? " " : "") << 120.0 - 0.5 * col;
        text << "\n";
    }
    const auto ascii = c.session.Write(".input-dem.asc", text.str());
    const auto grid = c.session / "dem.tif";
    RunGdalTool(
        {"gdal_translate", "-q", "-of", "GTiff", "-ot", "Float32", ascii.string(), grid.string()});
    ASSERT_EQ(GdalSummary(grid).epsg, std::nullopt);
    const auto added =
        c.session.Plotvane({"--map-srs", "EPSG:" + std::to_string(frame.epsg), "--name", "DEM",
                            "add", c.session.Document().string(), grid.string()});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
}

Case TerrainChainOnADemWithoutASystem(std::string name, GridFrame frame)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare = PlaneWithoutASystemInAMapWithOne,
        .steps = kTerrainChain,
        .classes = {{"Catchment", "Multi Polygon", kRows},
                    {"DrainageLine", "Multi Line String", kRows},
                    {"DrainagePoint", "Point", kRows},
                    {"LongestFlowPathCat", "Multi Line String", kRows}},
        .grids = {{"Layers/NerinDEM.tif", "dem.tif"},
                  {"Layers/FlowDirGrid.tif", "dem.tif", 1.0},
                  {"Layers/FlowAccGrid.tif", "dem.tif", 0.0, kCols - 1.0},
                  {"Layers/StreamGrid.tif", "dem.tif"},
                  {"Layers/LinkGrid.tif", "dem.tif"},
                  {"Layers/CatchmentGrid.tif", "dem.tif", 1.0, double(kRows)}},
        .values = {{"SELECT SUM(OGR_GEOM_AREA) FROM Catchment", kCols * kRows * kCellArea, 1e-3}}};
}

// The significant digits of a number's text ("-0.00120e5" has 3).
int SignificantDigits(const std::string& text)
{
    std::string digits;
    for (char ch : text.substr(0, text.find_first_of("eE")))
        if (std::isdigit(static_cast<unsigned char>(ch)))
            digits += ch;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 1;
    const auto last = digits.find_last_not_of('0');
    return int(last - first + 1);
}

// Every number the saved document holds is written with the fewest significant
// digits that read back as the same double (the precision printf needs, found by trying each).
void TheDocumentsNumbersAreShortest(CaseContext& c)
{
    std::ifstream in(c.session.Document());
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const std::regex number(R"re(="(-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?)")re");
    int checked = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), number);
         it != std::sregex_iterator(); ++it, ++checked) {
        const std::string text = (*it)[1];
        const double value = std::strtod(text.c_str(), nullptr);
        int precision = 1;
        for (; precision < 17; ++precision) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
            if (std::strtod(buffer, nullptr) == value)
                break;
        }
        EXPECT_EQ(SignificantDigits(text), precision) << text;
    }
    EXPECT_NE(xml.find("<extent xmin="), std::string::npos) << "the map's extent at least";
    EXPECT_GE(checked, 4);
}

// Point Delineation clicked on two stream cells in one run, the first click's watershed zooming
// the map away from the second: the second click pans there first, as a person does. Each
// watershed is its row's cells up to the clicked one.
Case PointDelineationAtTwoClicks(std::string name, GridFrame frame)
{
    struct Click {
        int col, row;
    };
    const Click clicks[] = {{20, 15}, {30, 5}};
    std::vector<Step> steps = kChainToAdjointCatchments;
    Step delineation{"Quellith9.clsPntDelineate", {}};
    for (const Click& click : clicks) {
        delineation.answers.push_back("form frmPntDelineation: type txtName=Outlet" +
                                      std::to_string(click.col) + "; press cmdOK");
        std::ostringstream at;
        at << std::setprecision(17) << frame.CellX(click.col) << ","
           << frame.CellY(click.row, kRows);
        delineation.options.insert(delineation.options.end(), {"--click-map", at.str()});
    }
    steps.push_back(delineation);
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare = PlaneInTheMap,
        .steps = steps,
        .classes = {{"Watershed", "Multi Polygon", 2, kFrameEpsg, {{"NerinID", "Integer"}}},
                    {"WatershedPoint", "Point", 2, kFrameEpsg, {{"DrainID", "Integer"}}}},
        .values = {{"SELECT OGR_GEOM_AREA FROM Watershed WHERE Name = 'Outlet20'", 21 * kCellArea,
                    1e-3},
                   {"SELECT OGR_GEOM_AREA FROM Watershed WHERE Name = 'Outlet30'", 31 * kCellArea,
                    1e-3}},
        .check =
            [frame](CaseContext& c) {
                const auto outlets = OgrRows(c.outputs, "SELECT * FROM WatershedPoint");
                ASSERT_EQ(outlets.size(), 2u);
                for (const auto& outlet : outlets) {
                    const auto vertices = Vertices(outlet.at("wkt"));
                    ASSERT_EQ(vertices.size(), 1u);
                    const int col = outlet.at("name") == "Outlet20" ? 20 : 30;
                    const int row = col == 20 ? 15 : 5;
                    EXPECT_NEAR(vertices[0].first, frame.CellX(col), 1e-6) << outlet.at("name");
                    EXPECT_NEAR(vertices[0].second, frame.CellY(row, kRows), 1e-6)
                        << outlet.at("name");
                }
                TheDocumentsNumbersAreShortest(c);
            },
    };
}

// Slope of a cut of the real DEM as it comes, geographic with no unit for its heights: the
// question says that the heights are taken as metres (its linear unit is a degree), and the
// grid lies on the DEM's cells in its system.
Case SlopeOfARealGeographicDem()
{
    return {
        .name = "SlopeOfARealGeographicDemTakesItsHeightsAsMetres",
        .frame = kGeographic,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({c.session.RealDem("dem", 1210, 560, 160, 120).string()}, "DEM");
            },
        .steps = {{"Quellith9.clsSlope",
                   {"msgbox: Yes"},
                   "Z-unit is not defined for input raster DEM.\r\nDo you want to proceed and "
                   "take the heights as metres \r\n(1 Z-unit = 1 metre)?"}},
        .grids = {{"Layers/WshSlope.tif", "dem.tif", 0.0}},
    };
}

// The chain where a frame puts the plane (the demo DEM's corner, whose coordinates no short
// decimal writes): the same grids, classes, areas and lengths as at a round corner.
Case TerrainChainOnTheFrame(std::string name, StoreKind store, GridFrame frame)
{
    Case row = TerrainChain(std::move(name), store);
    row.frame = frame;
    for (ClassCheck& check : row.classes)
        check.epsg = kFrameEpsg;
    return row;
}

// The 3D line of a flow path drawn on a frame's cells, along row 14 from the bottom from the
// centre of column 2 to that of column 30: its ends take the plane's heights there, 119 and
// 105 m, at their own coordinates.
Case Line3DOnTheFrame(std::string name, GridFrame frame)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                const GridFrame& at = c.session.Frame();
                c.store.Load("FlowPath",
                             FeatureCollection({Feature(R"("NerinID": 7)",
                                                        LineGeometry(at, 2.5, 14.5, 30.5, 14.5))}),
                             at.epsg, {"-lco", "FID=OBJECTID"});
                c.session.Add(c.store.AddArguments("FlowPath"), "FlowPath");
            },
        .steps = {kConstruct3DLine},
        .classes = {{"Line3D", "3D Multi Line String", 1}},
        .check =
            [frame](CaseContext& c) {
                const auto rows = OgrRows(c.outputs, "SELECT * FROM Line3D");
                ASSERT_EQ(rows.size(), 1u);
                static const std::regex vertex(R"(([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+))");
                const std::string wkt = rows[0].at("wkt");
                std::vector<std::array<double, 3>> points;
                for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), vertex);
                     it != std::sregex_iterator(); ++it)
                    points.push_back(
                        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
                ASSERT_GE(points.size(), 2u) << wkt;
                const std::array<double, 3> first{frame.X(2.5), frame.Y(14.5), 119.0};
                const std::array<double, 3> last{frame.X(30.5), frame.Y(14.5), 105.0};
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(points.front()[i], first[i], 1e-6) << wkt;
                    EXPECT_NEAR(points.back()[i], last[i], 1e-6) << wkt;
                }
            },
    };
}

// The three lines on a frame's cells (a ends where b begins and where c ends), numbered and
// given their nodes there as at a round corner.
Case NumberedLinesOnTheFrame(std::string name, StoreKind store, GridFrame frame)
{
    Case row = NumberedLines(std::move(name), store);
    row.frame = frame;
    row.prepare = [](CaseContext& c) {
        const GridFrame& at = c.session.Frame();
        const auto line = [&](double col0, double row0, double col1, double row1) {
            return LineGeometry(at, col0, row0, col1, row1);
        };
        c.store.Load("Lines",
                     FeatureCollection({Feature(R"("Name": "a")", line(3, 13, 13, 13)),
                                        Feature(R"("Name": "b")", line(13, 13, 23, 10)),
                                        Feature(R"("Name": "c")", line(13, 23, 13, 13))}),
                     at.epsg);
        c.session.Add(c.store.AddArguments("Lines"), "Lines");
    };
    row.classes[0].epsg = kFrameEpsg;
    return row;
}

// A map point as plotvane's --click-map takes it, every digit kept.
std::string ClickAt(double x, double y)
{
    std::ostringstream at;
    at << std::setprecision(17) << x << "," << y;
    return at.str();
}

// Map tools clicked where they find nothing to work on, on a cut of the real DEM warped to UTM
// at 90 m cells, whose south row is NoData: Point Delineation on a NoData cell inside the
// grid's extent, Trace Features outside the data and beside every drainage line. Each click's
// run fails saying why, and leaves the user's folder as it was (no empty Watershed and
// WatershedPoint classes); Trace Features on a drainage line still traces.
Case MapToolsOnClicksThatFindNothing()
{
    return {
        .name = "MapToolsOnClicksThatFindNothingFailAndChangeNoFile",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({c.session.RealDem("dem", 1000, 500, 60, 45, 90).string()}, "DEM");
            },
        .steps = kChainToAdjointCatchments,
        .check =
            [](CaseContext& c) {
                const GridFrame grid = FrameOfGrid(c.session / "dem.tif");
                // the south row, as the warp leaves it
                ASSERT_FALSE(GdalCell(c.session / "Layers/FlowDirGrid.tif", 20,
                                      GdalSummary(c.session / "dem.tif").rows - 1));
                RunStep(c.session,
                        {"Quellith9.clsPntDelineate",
                         {},
                         "plotvane: error: The selected Flow direction grid FlowDirGrid has the "
                         "value NoData at the selected location.\nThe delineation could not be "
                         "performed.",
                         1,
                         {"--click-map", ClickAt(grid.CellX(20), grid.Y(0.5))}});
                EXPECT_FALSE(OgrSummary(c.outputs, "Watershed").exists);
                EXPECT_FALSE(OgrSummary(c.outputs, "WatershedPoint").exists);

                RunStep(c.session, {"Quellith9.clsNextDownIDTrace",
                                    {},
                                    "plotvane: error: Point: x = 400000, y = 4100000 is outside of "
                                    "available data!",
                                    1,
                                    {"--click-map", "400000,4100000"}});
                RunStep(c.session,
                        {"Quellith9.clsNextDownIDTrace",
                         {},
                         "plotvane: error: No feature from layer DrainageLine found at the "
                         "selected location.",
                         1,
                         {"--click-map", ClickAt(grid.CellX(20), grid.Y(0.5))}});
                // halfway along a drainage line's first segment
                const auto lines = OgrRows(c.outputs, "SELECT * FROM DrainageLine");
                ASSERT_FALSE(lines.empty());
                const auto vertices = Vertices(lines[0].at("wkt"));
                ASSERT_GE(vertices.size(), 2u);
                RunStep(c.session,
                        {"Quellith9.clsNextDownIDTrace",
                         {},
                         "",
                         0,
                         {"--click-map", ClickAt((vertices[0].first + vertices[1].first) / 2,
                                                 (vertices[0].second + vertices[1].second) / 2)}});
            },
    };
}

// A closing box takes its answer before the run's outputs go in place. Generate From Node To Node
// on the user's lines at an odd corner in a GeoPackage, answered only for its form, without the
// defaults: its success box has no answer, so the run fails and the folder stays byte for byte
// as it was, no node on the lines. Answered as the box asks, the same run stores the nodes.
Case NodesOfLinesWhoseClosingBoxHasNoAnswer()
{
    Case row = NumberedLinesOnTheFrame("NodesOfLinesWhoseClosingBoxHasNoAnswerFailAndChangeNothing",
                                       StoreKind::GeoPackage, kDemoUtm);
    const Step nodes = row.steps.back();
    row.steps.pop_back();
    row.check = [nodes, nodesStored = row.check](CaseContext& c) {
        const auto before = platform::testkit::SnapshotOf(c.session.Folder(), ".user");
        std::vector<std::string> arguments{"--document", c.session.Document().string(), "--save"};
        for (const auto& answer : nodes.answers)
            arguments.insert(arguments.end(), {"--answer", answer});
        arguments.insert(arguments.end(), {"run", nodes.command});
        const auto failed = c.session.Plotvane(arguments);
        EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
        EXPECT_EQ(failed.err, "plotvane: error: No scripted answer for the message box \"" +
                                  nodes.says + "\".\n")
            << failed.out;
        EXPECT_EQ(platform::testkit::SnapshotOf(c.session.Folder(), ".user"), before);
        EXPECT_EQ(OgrSummary(c.outputs, "Lines").FieldType("from_node"), "");
        arguments.insert(arguments.end() - 2, {"--answer", "msgbox: OK"});
        const auto stored = c.session.Plotvane(arguments);
        ASSERT_EQ(stored.exitCode, 0) << stored.out << stored.err;
        EXPECT_NE(stored.out.find(nodes.says), std::string::npos) << stored.out;
        nodesStored(c);
    };
    return row;
}

// The OK-only closing box of Fill Sinks answered Yes on a cut of the real geographic DEM whose
// east column is NoData, the other dialogs left to their defaults: the answer fits no button,
// so the run fails before its grid goes in place, and the folder stays byte for byte as it was
// (the table checks that of a failed step).
// Answered OK, the same run stores the filled grid on the DEM's cells.
Case FillWhoseOkOnlyClosingBoxIsAnsweredYes()
{
    const std::string form = "form frmFillSink: choose cboInputs(0)=DEM; press cmdOK";
    return {
        .name = "FillWhoseOkOnlyClosingBoxIsAnsweredYesFailsAndChangesNothing",
        .frame = kGeographic,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({c.session.RealDem("dem", 1918, 0, 60, 45).string()}, "DEM");
            },
        .steps = {{"Quellith9.clsFillSinks",
                   {form, "msgbox: Yes"},
                   "plotvane: error: The message box \"Fill sinks operation successfully "
                   "completed!\" has no button Yes (it offers OK).\n",
                   1}},
        .check =
            [form](CaseContext& c) {
                const auto filled = c.session.Run("Quellith9.clsFillSinks", {form, "msgbox: OK"});
                ASSERT_EQ(filled.exitCode, 0) << filled.out << filled.err;
                std::vector<std::filesystem::path> grids;
                for (const auto& entry : std::filesystem::directory_iterator(c.session / "Layers"))
                    if (entry.path().extension() == ".tif")
                        grids.push_back(entry.path());
                ASSERT_EQ(grids.size(), 1u) << filled.out;
                EXPECT_TRUE(
                    GdalSummary(grids[0]).SameGeometryAs(GdalSummary(c.session / "dem.tif")));
            },
    };
}

// The framework library left out of the plugin folder (Quellith9 and its configuration only;
// the loader finds the framework's code where the build put it, its extension is not
// registered): the commands that check the document first say that Corelane is not loaded,
// and their runs fail.
Case CommandsWithoutTheFramework()
{
    const std::string notLoaded = "plotvane: error: Corelane is not loaded, load the framework "
                                  "and try again!";

    return {
        .name = "CommandsWithoutTheFrameworkInThePluginFolderFail",
        .plugins = {"Quellith9.so", "QuellithTools.xml", "QuellithHelp.html"},
        .prepare = PlaneInTheMap,
        .steps = {{"Quellith9.clsStoreAreaOutlets", {}, notLoaded, 1},
                  {"Quellith9.clsGlobalParameter", {}, notLoaded, 1},
                  {"Quellith9.clsFillSinks", {}, notLoaded, 1},
                  // A map tool whose activation needs the framework (its save reminder) fails
                  // it, the host reporting the error, instead of opening its dialog.
                  {"Quellith9.clsRelateTool", {}, notLoaded, 1}},
    };
}

// Assign NerinID saves what it assigns as it goes, for good: its OK-only closing box answered
// Yes (lines at an odd corner in a shapefile folder) can take none of it back, so the run is
// done, and warns naming the answer that did not fit; the NerinIDs are there.
Case NerinIdsWhoseClosingBoxIsAnsweredYes()
{
    Case row = NumberedLinesOnTheFrame("NerinIDsWhoseClosingBoxIsAnsweredYesStayWithAWarning",
                                       StoreKind::ShapefileFolder, kDemoUtm);
    row.steps.resize(1);
    row.steps[0].answers.push_back("msgbox: Yes");
    row.steps[0].says = "The NerinIDs ranged from 1 to 3.\" has no button Yes (it offers OK).\n";
    row.check = [](CaseContext&) {};
    return row;
}

// The files of the user's own shapefile in a folder, each with its inode and time of change, one
// a line: the same text after a run means the run left the very files in place.
std::string FilesOfTheUsersShapefile(const std::filesystem::path& folder, const std::string& layer)
{
    std::string text;
    for (const char* extension : {".shp", ".shx", ".dbf", ".prj"}) {
        const auto file = folder / (layer + extension);
        struct stat info {
        };
        if (::stat(file.c_str(), &info) != 0)
            continue;
        text += file.filename().string() + " " + std::to_string(info.st_ino) + " " +
                std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                "\n";
    }
    return text;
}

// The chain on a cut of the real DEM warped to UTM at 90 m (its corner on no round number) gives
// the same data in every store: each adjoint catchment's vertices on the corners of the cells
// (a shapefile's reference has none of the domain the chain made, whose false origin lay on a
// corner), each LengthDown with its 2 decimals (a GeoPackage's REAL keeps every digit), each
// identifier of FieldWidth="8" in an integer column (PostGIS made numeric(8,0)). In a shapefile
// folder the user's own shapefile, which the chain only lists, stays the very files it was.
Case TheChainOnARealDemAlikeInEveryStore(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .frame = kDemoUtm,
        .targetStore = store != StoreKind::GeoPackage,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({c.session.RealDem("dem", 1210, 560, 160, 120, 90).string()}, "DEM");
                if (c.store.Kind() != StoreKind::ShapefileFolder)
                    return;
                c.store.Load("Gauges", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "g"}, "geometry": {"type": "Point",
  "coordinates": [500615, 4399535]}}]})",
                             UserSession::kEpsg);
                c.session.Write(".gauges-before",
                                FilesOfTheUsersShapefile(c.store.Workspace(), "Gauges"));
            },
        .steps = kTerrainChain,
        .classes = {{"AdjointCatchment",
                     store == StoreKind::ShapefileFolder ? "Polygon" : "Multi Polygon"}},
        .check =
            [](CaseContext& c) {
                const auto dem = GdalSummary(c.session / "dem.tif");
                ASSERT_TRUE(dem.exists);
                const auto rows = OgrRows(c.outputs, "SELECT * FROM AdjointCatchment");
                ASSERT_FALSE(rows.empty());
                static const std::regex vertex(R"(([-0-9.e]+) ([-0-9.e]+))");
                std::size_t vertices = 0, off = 0;
                double farthest = 0;
                for (const auto& row : rows) {
                    const std::string& wkt = row.at("wkt");
                    for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), vertex);
                         it != std::sregex_iterator(); ++it) {
                        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
                        const double col = std::round((x - dem.originX) / dem.cellX);
                        const double row = std::round((y - dem.originY) / dem.cellY);
                        const double away = std::max(std::abs(x - (dem.originX + col * dem.cellX)),
                                                     std::abs(y - (dem.originY + row * dem.cellY)));
                        ++vertices;
                        off += away > 1e-6;
                        farthest = std::max(farthest, away);
                    }
                }
                EXPECT_GT(vertices, 0u);
                EXPECT_EQ(off, 0u) << "of " << vertices << " vertices, up to " << farthest
                                   << " m off the cell corners";
                ExpectValidShapes(c.outputs, "AdjointCatchment");
                // Each length with at most its 2 decimals, as another program reads it; some
                // with fractions, so that this is no check of whole numbers.
                const auto lengths =
                    OgrRows(c.outputs, "SELECT LengthDown FROM LongestFlowPathCat");
                ASSERT_FALSE(lengths.empty());
                std::size_t fractions = 0;
                for (const auto& row : lengths) {
                    const double length = std::stod(row.at("lengthdown"));
                    EXPECT_NEAR(length * 100, std::round(length * 100), 1e-6) << length;
                    fractions += std::abs(length - std::round(length)) > 1e-6;
                }
                EXPECT_GT(fractions, 0u);
                if (c.store.Kind() == StoreKind::ShapefileFolder) {
                    std::ifstream before(c.session / ".gauges-before");
                    std::stringstream text;
                    text << before.rdbuf();
                    EXPECT_EQ(FilesOfTheUsersShapefile(c.store.Workspace(), "Gauges"), text.str());
                }
                if (c.store.Kind() != StoreKind::PostGIS)
                    return;
                const auto types = RunGdalTool(
                    {"ogrinfo", "-ro", "-q", c.outputs, "-sql",
                     "SELECT table_name || '.' || column_name || ' ' || data_type AS c FROM "
                     "information_schema.columns WHERE table_schema = current_schema() AND "
                     "table_name IN ('Catchment', 'DrainageLine', 'DrainagePoint', "
                     "'AdjointCatchment') AND column_name IN ('NerinID', 'NERINID', 'GridID', "
                     "'NextDownID', 'DrainID', 'FROM_NODE', 'TO_NODE') AND data_type <> "
                     "'integer'"});
                EXPECT_EQ(types.out.find("c (String)"), std::string::npos) << types.out;
                const auto integers = RunGdalTool(
                    {"ogrinfo", "-ro", "-q", c.outputs, "-sql",
                     "SELECT COUNT(*) AS n FROM information_schema.columns WHERE table_schema = "
                     "current_schema() AND column_name IN ('NerinID', 'GridID') AND data_type = "
                     "'integer'"});
                EXPECT_EQ(integers.out.find("n (Integer64) = 0"), std::string::npos)
                    << integers.out << integers.err;
            },
    };
}

// Another program holding the document's GeoPackage locked while a run needs it (sqlite3 in an
// exclusive transaction): the run fails naming the lock and the program, and the file keeps no
// class of the run. The holder lives from the inputs to the checks.
std::unique_ptr<platform::testkit::ChildProcess>& LockHolder()
{
    static std::unique_ptr<platform::testkit::ChildProcess> holder;
    return holder;
}

Case CatchmentPolygonsIntoAGeoPackageAnotherProgramHoldsLocked()
{
    return {
        .name = "CatchmentPolygonsIntoAGeoPackageAnotherProgramHoldsLocked",
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                for (auto step = kTerrainChain.begin(); step != kTerrainChain.begin() + 6; ++step) {
                    const auto run = c.session.Run(step->command, step->answers);
                    ASSERT_EQ(run.exitCode, 0) << step->command << "\n" << run.out << run.err;
                }
                ASSERT_TRUE(std::filesystem::exists(c.outputs)) << c.outputs;
                LockHolder() = std::make_unique<platform::testkit::ChildProcess>(
                    std::vector<std::string>{"/usr/bin/sqlite3", "-cmd", "BEGIN EXCLUSIVE;", "-cmd",
                                             "CREATE TABLE held (a);", "-cmd",
                                             ".shell echo locked; sleep 120", c.outputs});
                ASSERT_TRUE(LockHolder()->WaitForOutput("locked", std::chrono::seconds(20)));
            },
        .steps = {{kTerrainChain[6].command, kTerrainChain[6].answers,
                   "database is locked (the file is locked by another program: process ", 1}},
        .check =
            [](CaseContext& c) {
                LockHolder().reset(); // its transaction goes with it
                EXPECT_FALSE(OgrSummary(c.outputs, "Catchment").exists);
                EXPECT_FALSE(OgrSummary(c.outputs, "held").exists);
            },
    };
}

// The chain's first steps run in the session's document into the store.
void ChainInto(CaseContext& c, std::size_t steps)
{
    c.session.TargetVectorsTo(c.store);
    for (std::size_t i = 0; i < steps; ++i) {
        const auto run = c.session.Run(kTerrainChain[i].command, kTerrainChain[i].answers);
        ASSERT_EQ(run.exitCode, 0) << kTerrainChain[i].command << "\n" << run.out << run.err;
    }
}

std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::uint64_t BigEndian32(const std::string& bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint64_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// What is wrong with a shapefile as its bytes lie ("" when it is whole), read by hand from the
// format's headers: the .shp and .shx as long as they say, every record the .shx indexes inside
// the .shp, and as many of them as the .dbf holds.
std::string BrokenShapefile(const std::filesystem::path& folder, const std::string& stem)
{
    const std::string shp = FileBytes(folder / (stem + ".shp"));
    const std::string shx = FileBytes(folder / (stem + ".shx"));
    const std::string dbf = FileBytes(folder / (stem + ".dbf"));
    if (shp.size() < 100 || shx.size() < 100 || dbf.size() < 32)
        return stem + ": a file shorter than its header";
    if (BigEndian32(shp, 24) * 2 != shp.size() || BigEndian32(shx, 24) * 2 != shx.size())
        return stem + ": a .shp or .shx of another length than its header says";
    const std::uint64_t indexed = (shx.size() - 100) / 8;
    for (std::uint64_t record = 0; record < indexed; ++record) {
        const std::size_t at = 100 + record * 8;
        if (BigEndian32(shx, at) * 2 + 8 + BigEndian32(shx, at + 4) * 2 > shp.size())
            return stem + ": record " + std::to_string(record + 1) + " beyond the .shp";
    }
    const std::uint64_t records = LittleEndian(dbf, 4, 4);
    const std::uint64_t length = LittleEndian(dbf, 8, 2) + records * LittleEndian(dbf, 10, 2);
    if (dbf.size() != length && dbf.size() != length + 1)
        return stem + ": a .dbf of another length than its header says";
    if (records != indexed)
        return stem + ": " + std::to_string(indexed) + " shapes and " + std::to_string(records) +
               " records";
    return {};
}

// The broken shapefiles of a folder, one a line.
std::string BrokenShapefiles(const std::filesystem::path& folder)
{
    std::set<std::string> stems;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".shp")
            stems.insert(entry.path().stem().string());
    std::string broken;
    for (const std::string& stem : stems)
        if (const std::string fault = BrokenShapefile(folder, stem); !fault.empty())
            broken += fault + "\n";
    return broken;
}

// The entries of a folder the system leaves only while it works in it.
std::vector<std::string> LeftoversIn(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".qv", 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

platform::testkit::ChildOptions OptionsOf(const UserSession& session)
{
    platform::testkit::ChildOptions options;
    options.environment = session.Environment();
    options.timeLimit = std::chrono::minutes(2);
    return options;
}

const std::string kNewUserPoint = R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "u"}, "geometry": {"type": "Point",
  "coordinates": [500615, 4399535]}}]})";

// Another program saves a shapefile into the folder while Catchment Polygon Processing writes
// into it (the run held at its status line): the run ends well and the user's shapefile is
// there, whole, beside the catchments.
Case AShapefileSavedWhileARunWritesTheFolderSurvives()
{
    return {
        .name = "AShapefileSavedIntoTheFolderWhileARunWritesItSurvives",
        .store = StoreKind::ShapefileFolder,
        .targetStore = true,
        .prepare =
            [](CaseContext& c) {
                // A plane large enough that the run is still at work when it is held.
                c.session.Add({EastwardPlane(c.session, "dem", 200, 150).string()}, "DEM");
                ChainInto(c, 6);
            },
        .check =
            [](CaseContext& c) {
                const Step& step = kTerrainChain[6];
                platform::testkit::ChildProcess run(
                    c.session.RunCommand(step.command, step.answers), OptionsOf(c.session));
                ASSERT_TRUE(run.WaitForOutput("status: Dissolving", std::chrono::seconds(60)));
                run.Signal(SIGSTOP);
                const auto json = c.session.Write(".input-newuser.geojson", kNewUserPoint);
                RunGdalTool({"ogr2ogr", "-q", "-a_srs", "EPSG:32613", c.outputs + "/NewUser.shp",
                             json.string()});
                run.Signal(SIGCONT);
                const auto ended = run.Wait();
                ASSERT_EQ(ended.exitCode, 0) << ended.out << ended.err;
                EXPECT_NE(ended.out.find(step.says), std::string::npos) << ended.out;
                for (const char* file :
                     {"NewUser.shp", "NewUser.shx", "NewUser.dbf", "NewUser.prj"})
                    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(c.outputs) / file))
                        << file;
                EXPECT_EQ(OgrSummary(c.outputs, "NewUser").features, 1);
                EXPECT_EQ(OgrSummary(c.outputs, "Catchment").features, 150);
                EXPECT_EQ(BrokenShapefiles(c.outputs), "");
            },
    };
}

// Two documents whose vector location is the same folder, Drainage Lines in one (held while it
// writes) and Catchment Polygons in the other started meanwhile: both end well (the second
// waits for what the first holds) or one fails naming the other, and what each made is there.
Case TwoDocumentsOnOneShapefileFolder()
{
    return {
        .name = "TwoDocumentsWritingIntoOneShapefileFolderAtOnceLoseNothing",
        .store = StoreKind::ShapefileFolder,
        .targetStore = true,
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                ChainInto(c, 7); // the feature dataset made
                std::filesystem::copy_file(c.session.Document(), c.session / "other.qmd");
            },
        .check =
            [](CaseContext& c) {
                const std::filesystem::path folder = c.outputs;
                for (int trial = 0; trial < 4; ++trial) {
                    SCOPED_TRACE("trial " + std::to_string(trial));
                    for (const char* stem : {"Catchment", "DrainageLine"})
                        for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
                            std::filesystem::remove(folder / (std::string(stem) + ext));
                    const Step& polygons = kTerrainChain[6];
                    const Step& lines = kTerrainChain[7];
                    // The drainage lines begin and are held once they write; the catchments
                    // run meanwhile (waiting for the folder, or to their end), then the lines
                    // go on.
                    platform::testkit::ChildProcess second(
                        c.session.RunCommand(lines.command, lines.answers, c.session / "other.qmd"),
                        OptionsOf(c.session));
                    ASSERT_TRUE(second.WaitForOutput("status: Cleaning stream features",
                                                     std::chrono::seconds(60)));
                    second.Signal(SIGSTOP);
                    platform::testkit::ChildProcess first(
                        c.session.RunCommand(polygons.command, polygons.answers),
                        OptionsOf(c.session));
                    // Time for the catchments to end, or to be held by what the lines hold.
                    first.WaitForOutput("saved: ", std::chrono::seconds(3));
                    second.Signal(SIGCONT);
                    const std::pair<const Step*, platform::testkit::ChildResult> ended[] = {
                        {&polygons, first.Wait()}, {&lines, second.Wait()}};
                    for (const auto& [step, result] : ended) {
                        const std::string layer = step == &polygons ? "Catchment" : "DrainageLine";
                        if (result.exitCode == 0)
                            EXPECT_EQ(OgrSummary(c.outputs, layer).features, kRows) << layer << "\n"
                                                                                    << result.out;
                        else
                            EXPECT_NE(result.out.find("is in use by another run"),
                                      std::string::npos)
                                << result.out << result.err;
                    }
                    EXPECT_EQ(BrokenShapefiles(folder), "");
                    EXPECT_EQ(LeftoversIn(folder), std::vector<std::string>{});
                }
            },
    };
}

// The run of a step under strace, its renames traced into a file, the nth of them killing it
// (SIGKILL) when n is given.
platform::testkit::ChildResult RunUnderStrace(CaseContext& c, const Step& step,
                                              const std::filesystem::path& trace, int n)
{
    std::vector<std::string> command = {"/usr/bin/strace",
                                        "-f",
                                        "-qq",
                                        "-o",
                                        trace.string(),
                                        "-e",
                                        "trace=rename,renameat,renameat2"};
    if (n > 0)
        command.insert(command.end(), {"-e", "inject=rename,renameat,renameat2:signal=KILL:when=" +
                                                 std::to_string(n)});
    const auto run = c.session.RunCommand(step.command, step.answers);
    command.insert(command.end(), run.begin(), run.end());
    auto options = OptionsOf(c.session);
    // The leak checker of a sanitized build cannot work under a tracer and fails the run.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment.insert(options.environment.begin(),
                               {"ASAN_OPTIONS", std::string(asan && *asan ? asan : "") +
                                                    (asan && *asan ? ":" : "") + "detect_leaks=0"});
    return platform::testkit::ChildProcess::Run(command, options);
}

// Drainage Line Processing killed (SIGKILL, injected by strace) at the rename before its commit
// and at each rename of its commit (found in a run traced first: the renames that put the
// drainage lines in place), then the document shown: every shapefile of the folder is whole,
// old or new, and the replacement left halfway is gone.
Case KilledAtEachRenameOfACommit()
{
    return {
        .name = "DrainageLinesKilledAtEachRenameLeaveWholeShapefilesOnceShown",
        .store = StoreKind::ShapefileFolder,
        .targetStore = true,
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                ChainInto(c, 8);
            },
        .check =
            [](CaseContext& c) {
                if (!std::filesystem::exists("/usr/bin/strace"))
                    GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh)";
                const Step& lines = kTerrainChain[7];
                const auto trace = c.session / ".renames";
                const auto traced = RunUnderStrace(c, lines, trace, 0);
                ASSERT_EQ(traced.exitCode, 0) << traced.out << traced.err;
                int first = 0, count = 0;
                std::ifstream renames(trace);
                for (std::string line; std::getline(renames, line);) {
                    if (line.find("rename") == std::string::npos ||
                        line.find("resumed>") != std::string::npos)
                        continue;
                    ++count;
                    if (!first &&
                        line.find(", \"" + c.outputs + "/DrainageLine.") != std::string::npos)
                        first = count;
                }
                ASSERT_GT(first, 1) << "no rename put the drainage lines in place";
                for (int n = first - 1; n <= std::min(first + 6, count); ++n) {
                    SCOPED_TRACE("killed at rename " + std::to_string(n) + " (the commit's first " +
                                 std::to_string(first) + ")");
                    const auto killed = RunUnderStrace(c, lines, trace, n);
                    EXPECT_NE(killed.exitCode, 0) << "not killed\n" << killed.out;
                    const auto shown = c.session.Plotvane({"show", c.session.Document().string()});
                    EXPECT_EQ(shown.exitCode, 0) << shown.out << shown.err;
                    EXPECT_EQ(BrokenShapefiles(c.outputs), "") << killed.out;
                    EXPECT_EQ(OgrSummary(c.outputs, "DrainageLine").features, kRows);
                    for (const std::string& left : LeftoversIn(c.outputs))
                        EXPECT_EQ(left.rfind(".qvold-", 0), std::string::npos) << left;
                }
            },
    };
}

// A mount of the test's own over a folder while it lives; none, with the system's reason, when
// the system refuses it (a test without the right to mount skips).
class TestMount
{
  public:
    ~TestMount()
    {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }

  protected:
    explicit TestMount(const std::filesystem::path& at) : m_at(at) {}
    // Takes the result of a mount(2) call.
    bool Took(int result)
    {
        m_mounted = result == 0;
        if (!m_mounted)
            m_reason = std::strerror(errno);
        return m_mounted;
    }
    void Release()
    {
        m_reason = std::strerror(errno);
        ::umount2(m_at.c_str(), MNT_DETACH);
        m_mounted = false;
    }

  private:
    std::filesystem::path m_at;
    bool m_mounted = false;
    std::string m_reason;
};

// A tmpfs of the given size over a folder.
class SmallFileSystem : public TestMount
{
  public:
    SmallFileSystem(const std::filesystem::path& at, const std::string& size) : TestMount(at)
    {
        Took(::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()));
    }
};

// Leaves room bytes free on the file system of folder, by a file of the test's own there.
void LeaveRoom(const std::filesystem::path& folder, std::uint64_t room)
{
    const auto filler = folder / "filler.bin";
    std::filesystem::remove(filler);
    struct statvfs info {
    };
    ASSERT_EQ(::statvfs(folder.c_str(), &info), 0);
    const std::uint64_t free = std::uint64_t(info.f_bavail) * info.f_frsize;
    if (free <= room)
        return;
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'x');
    for (std::uint64_t left = free - room; left > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
        out.write(block.data(), std::streamsize(n));
        left -= n;
    }
}

// Drainage Line Processing into a folder on its own small file system, over the last few
// hundred KB of room: a run that ends well leaves whole shapefiles, the drainage lines all
// there; a run that fails leaves the folder as it was, byte for byte.
Case DrainageLinesOnAFullDisk()
{
    return {
        .name = "DrainageLinesOnAFullDiskCommitWholeShapefilesOrNothing",
        .store = StoreKind::ShapefileFolder,
        .prepare = PlaneInTheMap,
        .check =
            [](CaseContext& c) {
                const std::filesystem::path store = c.store.Workspace();
                SmallFileSystem disk(store, "4m");
                if (!disk.Mounted())
                    GTEST_SKIP() << "no tmpfs of the test's own can be mounted: " << disk.Reason();
                c.session.TargetVectorsTo(c.store);
                ChainInto(c, 8);
                const std::filesystem::path folder = store / "Layers";
                const Step& lines = kTerrainChain[7];
                int passed = 0, failed = 0;
                for (std::uint64_t room = 0; room <= 400 * 1024; room += 8 * 1024) {
                    SCOPED_TRACE(std::to_string(room) + " bytes free");
                    LeaveRoom(store, room);
                    const auto before = platform::testkit::SnapshotOf(folder);
                    const auto run = c.session.Run(lines.command, lines.answers);
                    std::filesystem::remove(store / "filler.bin");
                    if (run.exitCode == 0) {
                        ++passed;
                        EXPECT_EQ(BrokenShapefiles(folder), "");
                        EXPECT_EQ(OgrSummary(folder.string(), "DrainageLine").features, kRows);
                    } else {
                        ++failed;
                        EXPECT_TRUE(platform::testkit::SnapshotOf(folder) == before);
                    }
                    EXPECT_EQ(LeftoversIn(folder), std::vector<std::string>{});
                }
                EXPECT_GT(failed, 0) << "the sweep never reached a full disk";
                EXPECT_GT(passed, 0);
            },
    };
}

// The folder bound read-only at another path.
class ReadOnlyView : public TestMount
{
  public:
    ReadOnlyView(const std::filesystem::path& folder, const std::filesystem::path& at)
        : TestMount(at)
    {
        std::filesystem::create_directories(at);
        if (Took(::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr)) &&
            ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            Release();
    }
};

// The user's shapefiles on a read-only mount: they are added and shown as any layer, a flow path
// among them is the input of Construct 3D Line, and a command that would write the lines fails,
// the folder as it was.
Case ShapefilesOnAReadOnlyMount()
{
    return {
        .name = "ShapefilesOnAReadOnlyMountAreInputsAndRefuseWrites",
        .store = StoreKind::ShapefileFolder,
        .prepare =
            [](CaseContext& c) {
                PlaneInTheMap(c);
                c.store.Load("FlowPath", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"NerinID": 7}, "geometry": {"type": "LineString",
  "coordinates": [[500075, 4399535], [500915, 4399535]]}}]})",
                             UserSession::kEpsg);
                c.store.Load("Lines", kLines, UserSession::kEpsg);
            },
        .check =
            [](CaseContext& c) {
                const auto at = c.session / "readonly";
                ReadOnlyView view(c.store.Workspace(), at);
                if (!view.Mounted())
                    GTEST_SKIP() << "no read-only bind mount can be made: " << view.Reason();
                const auto before = platform::testkit::SnapshotOf(c.store.Workspace());
                c.session.Add({(at / "FlowPath.shp").string()}, "FlowPath");
                c.session.Add({(at / "Lines.shp").string()}, "Lines");
                const auto shown = c.session.Plotvane({"show", c.session.Document().string()});
                EXPECT_EQ(shown.exitCode, 0) << shown.out << shown.err;
                EXPECT_NE(shown.out.find("Lines"), std::string::npos) << shown.out;
                EXPECT_EQ(shown.out.find("(not valid)"), std::string::npos) << shown.out;
                RunStep(c.session, kConstruct3DLine);
                EXPECT_EQ(OgrSummary(c.outputs, "Line3D").features, 1);
                const auto run =
                    c.session.Run("Quellith9.clsAssignNerinID",
                                  {"form frmAssignNerinID: tick lboLayers=Lines; press cmdOK"});
                // The tool says only that it could not make its tables there.
                EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
                EXPECT_TRUE(platform::testkit::SnapshotOf(c.store.Workspace()) == before);
            },
    };
}

// An entry named like the folder of old files of a killed replacement that is a link to
// another folder: a run that writes into the folder neither follows it nor moves what it
// leads to over the user's Gauges.
Case APlantedOldFilesLink()
{
    return {
        .name = "APlantedOldFilesLinkMovesNothingOverTheUsersFiles",
        .store = StoreKind::ShapefileFolder,
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                LinesInTheMap(c);
                c.store.Load("Gauges", kNewUserPoint, UserSession::kEpsg);
                const auto elsewhere = c.session / "elsewhere";
                std::filesystem::create_directories(elsewhere);
                const auto json = c.session.Write(".input-planted.geojson", kLines);
                RunGdalTool({"ogr2ogr", "-q", "-a_srs", "EPSG:32613",
                             (elsewhere / "Gauges.shp").string(), json.string()});
                // No process 4000001 runs, and none with that start.
                std::filesystem::create_directory_symlink(
                    elsewhere,
                    std::filesystem::path(c.store.Workspace()) / ".qvold-4000001-1-Ab12Cd");
                c.session.Write(
                    ".gauges-before",
                    FileBytes(std::filesystem::path(c.store.Workspace()) / "Gauges.dbf"));
            },
        .steps = {{"Quellith9.clsAssignNerinID",
                   {"form frmAssignNerinID: tick lboLayers=Lines; press cmdOK"},
                   "The NerinIDs ranged from 1 to 3."}},
        .classes = {{"Gauges", "Point", 1}},
        .check =
            [](CaseContext& c) {
                const std::filesystem::path folder = c.store.Workspace();
                EXPECT_EQ(FileBytes(folder / "Gauges.dbf"),
                          FileBytes(c.session / ".gauges-before"));
                EXPECT_TRUE(std::filesystem::is_symlink(folder / ".qvold-4000001-1-Ab12Cd"));
                EXPECT_EQ(OgrSummary((c.session / "elsewhere").string(), "Gauges").features, 3);
                EXPECT_EQ(BrokenShapefiles(folder), "");
            },
    };
}

const std::vector<Case> kCases = {
    AdjointCatchmentsAgainWhereTheDatabaseKeepsTheRows(),
    FillSinksWithAnUnreadableConfiguration(),
    FillSinksOnTheStoredConfiguration(),
    Line3DRefusesAnOutputName("Line3DRefusesAnOutputNameStartingWithADigit", StoreKind::GeoPackage,
                              "1Catch"),
    Line3DRefusesAnOutputName("Line3DRefusesAnOutputNameWithADot", StoreKind::GeoPackage, "Cat.x"),
    Line3DRefusesAnOutputName("Line3DRefusesAnOutputNameWithADotInAShapefileFolder",
                              StoreKind::ShapefileFolder, "Cat.x"),
    Line3DRefusesAnOutputName("Line3DRefusesAnOutputNameStartingWithADigitInAPostgisSchema",
                              StoreKind::PostGIS, "1Catch"),
    TerrainChain("TerrainChainIntoTheDefaultGeoPackage", StoreKind::GeoPackage),
    TerrainChain("TerrainChainIntoAShapefileFolder", StoreKind::ShapefileFolder),
    TerrainChain("TerrainChainIntoAPostgisSchema", StoreKind::PostGIS),
    TerrainChainIntoAGeoPackageOfAnotherProgram(),
    CatchmentPolygonsAgain("CatchmentPolygonsAgainIntoAConnectionFilesPath", true),
    CatchmentPolygonsAgain("CatchmentPolygonsAgainIntoAConnectionsCatalogueName", false),
    TerrainChainOnARealDem("TerrainChainOnARealGeographicDem", kGeographic, 0),
    TerrainChainOnARealDem("TerrainChainOnARealDemWarpedToUtm", kDemoUtm, 90),
    CentroidsAndARefusedNetworkInAShapefileFolder(),
    // The grid's system says nothing of its heights: they are taken as metres. A rise of 0.5 m
    // in 30 m: 1.667 percent inside the grid.
    SlopeOf("SlopeOfTheDem", PlaneInTheMap, "dem.tif", UserSession::kEpsg,
            [](int) { return 100.0 * 0.5 / 30.0; }),
    // A rise of 0.5 m over a cell's width on the parallel of the row's centre, N cos(lat) dlon
    // on WGS 84.
    SlopeOf("SlopeOfAGeographicDem", GeographicPlaneInTheMap, "geodem.tif", 4326,
            [](int row) {
                const double latitude =
                    (kGeographicNorth - (row + 0.5) * kDegreeCell) * std::numbers::pi / 180.0;
                const double e2 = 0.0066943799901413165;
                const double across = 6378137.0 * std::cos(latitude) /
                                      std::sqrt(1.0 - e2 * std::pow(std::sin(latitude), 2)) *
                                      kDegreeCell * std::numbers::pi / 180.0;
                return 100.0 * 0.5 / across;
            }),
    NumberedLines("NerinIDsAndNodesOfLinesInAGeoPackage", StoreKind::GeoPackage),
    NumberedLines("NerinIDsAndNodesOfLinesInAShapefileFolder", StoreKind::ShapefileFolder),
    NumberedLines("NerinIDsAndNodesOfLinesInAPostgisSchema", StoreKind::PostGIS),
    NerinIdsOfTheUsersShapefileAfterTheChain(),
    NerinIdsAboveTheOwnTablesOfLayers(),
    TqrsPathsBesideAnAreaWithoutAStartCell(),
    {
        // A GeoPackage INTEGER column (OGR's 64-bit integer) is the long integer field the
        // assignment numbers.
        .name = "NerinIDsIntoAGeoPackageIntegerColumn",
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                c.store.Load("Lines",
                             std::regex_replace(kLines, std::regex(R"x("Name": "(.)")x"),
                                                R"x("Name": "$1", "NerinID": 0)x"),
                             UserSession::kEpsg, {"-mapFieldType", "Integer=Integer64"});
                c.session.Add(c.store.AddArguments("Lines"), "Lines");
            },
        .steps = {{"Quellith9.clsAssignNerinID",
                   {"form frmAssignNerinID: tick lboLayers=Lines; select optOverwriteYes; press "
                    "cmdOK"},
                   "The NerinIDs ranged from 1 to 3."}},
        .classes = {{"Lines", "Line String", 3, UserSession::kEpsg, {{"NerinID", "Integer64"}}}},
        .values = {{"SELECT COUNT(DISTINCT NerinID) FROM Lines", 3},
                   {"SELECT MIN(NerinID) FROM Lines", 1}},
    },
    {
        .name = "Line3DFromTheDem",
        .prepare = FlowPathInTheMap,
        .steps = {kConstruct3DLine},
        .classes = {{"Line3D", "3D Multi Line String", 1}},
        // The plane's heights at the ends: 120 - 0.5 x column.
        .check =
            [](CaseContext& c) {
                const auto rows = OgrRows(c.outputs, "SELECT * FROM Line3D");
                ASSERT_EQ(rows.size(), 1u);
                std::smatch ends;
                const std::string wkt = rows[0].at("wkt");
                ASSERT_TRUE(std::regex_search(
                    wkt, ends,
                    std::regex(
                        R"(\(\(?([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+).*[ ,]([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+)\))")))
                    << wkt;
                EXPECT_NEAR(std::stod(ends[1]), 500075, 1e-6);
                EXPECT_NEAR(std::stod(ends[3]), 119.0, 1e-6);
                EXPECT_NEAR(std::stod(ends[4]), 500915, 1e-6);
                EXPECT_NEAR(std::stod(ends[6]), 105.0, 1e-6);
            },
    },
    {
        .name = "FlowPathParametersFrom3DLine",
        // Its 3D line is made by the command above.
        .prepare = FlowPathInTheMap,
        .steps = {kConstruct3DLine,
                  {"Quellith9.clsFlowPathParameters3D",
                   {"form frmInputs: choose CboInputs(0)=Line3D; press cmdOK"},
                   "Flow path parameters computation successfully completed!"}},
        // The line falls 14 m over its 840 m, 10.5 m between its points at 10 and 85 percent
        // of its length (the Z interpolated between its vertices): both slopes 1 in 60.
        .values = {{"SELECT ElevUP FROM Line3D", 119.0, 1e-6},
                   {"SELECT ElevDS FROM Line3D", 105.0, 1e-6},
                   {"SELECT LengthMi FROM Line3D", 840 / 1609.344, 1e-3},
                   {"SELECT Slp FROM Line3D", 14.0 / 840, 1e-5},
                   {"SELECT Slp1085 FROM Line3D", 10.5 / 630, 1e-5}},
    },
    PointDelineation(),
    NerinNetwork(),
    CentroidsOfSelectedAreas("CentroidsOfSelectedAreasInAGeoPackage", StoreKind::GeoPackage),
    CentroidsOfSelectedAreas("CentroidsOfSelectedAreasInAShapefileFolder",
                             StoreKind::ShapefileFolder),
    CentroidsOfSelectedAreas("CentroidsOfSelectedAreasInAPostgisSchema", StoreKind::PostGIS),
    {
        // The chain's grids bound for the watershed tools in a fresh map.
        .name = "DataManagementWatershedBindsTheGrids",
        .prepare = PlaneInTheMap,
        .steps = {kTerrainChain[0],
                  kTerrainChain[1],
                  kTerrainChain[2],
                  kTerrainChain[3],
                  {"Quellith9.clsDataMgmtWshed",
                   {"form frmInputs: choose CboInputs(0)=DEM; choose CboInputs(1)=FlowDirGrid; "
                    "choose CboInputs(2)=FlowAccGrid; choose CboInputs(3)=StreamGrid; press "
                    "cmdOK"}}},
        .check = TheChainsGridsAreBound,
    },
    StoreAreaOutletsWithAnOgrIntegerField(),
    {
        // After the batch chain, which shows none of its grids in the map, every dialog left to
        // its defaults: the drainage lines are traced on the chain's own link and flow
        // direction grids (the map's first grid, the shaded relief, is neither), the slope is
        // that of the DEM.
        .name = "ToolsAfterTheBatchChainProposeTheChainsGrids",
        .prepare = PlaneInTheMap,
        .steps = {{"Stagerun9.clsOption5",
                   {},
                   "Batch Terrain Preprocessing completed successfully!"},
                  {"Quellith9.clsStreamSegmentlinePro",
                   {},
                   "Drainage line processing successfully completed!"},
                  {"Quellith9.clsSlope", {}, "Slope operation successfully completed!"}},
        .classes = {{"DrainageLine", "Multi Line String", kRows}},
        .values = {{"SELECT MIN(GridID) FROM DrainageLine", 1},
                   {"SELECT MAX(GridID) FROM DrainageLine", kRows},
                   {"SELECT COUNT(*) FROM DrainageLine WHERE NextDownID <> -1", 0}},
        .check =
            [](CaseContext& c) {
                const auto slope = GdalSummary(c.session / "Layers/WshSlope.tif");
                EXPECT_TRUE(slope.SameGeometryAs(GdalSummary(c.session / "dem.tif")));
                const auto value = GdalCell(c.session / "Layers/WshSlope.tif", 20, 15);
                ASSERT_TRUE(value);
                EXPECT_NEAR(*value, 100.0 * 0.5 / 30.0, 1e-4);
            },
    },
    DataManagementBindingTakenBySlope("DataManagementBindingTakenBySlope", kRoundUtm),
    DataManagementBindingTakenBySlope("DataManagementBindingTakenBySlopeAtTheDemoCorner", kDemoUtm),
    TerrainChainOnADemWithoutASystem("TerrainChainOnADemWithoutASystemInAMapWithOne", kDemoUtm),
    PointDelineationAtTwoClicks("PointDelineationAtTwoClicks", kRoundUtm),
    PointDelineationAtTwoClicks("PointDelineationAtTwoClicksAtTheDemoCorner", kDemoUtm),
    SlopeOfARealGeographicDem(),
    TerrainChainOnTheFrame("TerrainChainAtTheDemoCornerIntoTheDefaultGeoPackage",
                           StoreKind::GeoPackage, kDemoUtm),
    TerrainChainOnTheFrame("TerrainChainAtTheDemoCornerIntoAShapefileFolder",
                           StoreKind::ShapefileFolder, kDemoUtm),
    Line3DOnTheFrame("Line3DFromTheDemAtTheDemoCorner", kDemoUtm),
    Line3DOnTheFrame("Line3DFromAGeographicDem", kGeographic),
    NumberedLinesOnTheFrame("NerinIDsAndNodesOfLinesAtTheDemoCornerInAShapefileFolder",
                            StoreKind::ShapefileFolder, kDemoUtm),
    NumberedLinesOnTheFrame("NerinIDsAndNodesOfGeographicLinesInAGeoPackage", StoreKind::GeoPackage,
                            kGeographic),
    LongestFlowPathsOnARealDem("LongestFlowPathsOnALargerCutOfTheRealGeographicDem", kGeographic,
                               800, 400, 400, 300, 0),
    LongestFlowPathsOnARealDem("LongestFlowPathsOnACutOfTheRealDemWarpedToOddCells", kDemoUtm, 1000,
                               500, 300, 200, 27.3),
    WatershedLongestFlowPathsOnARealDem(),
    LongestFlowPathsBesideNoData(),
    WatershedPathsAcrossTheCoarseOutline(
        "WatershedPathsInOnePieceOnTheRealGeographicDem", kGeographic,
        [](CaseContext& c) { return c.session.RealDem("dem", 800, 400, 400, 300); }),
    WatershedPathsAcrossTheCoarseOutline("WatershedPathsInOnePieceOnNarrowCells", kDemoUtm,
                                         NarrowCellsOfTheRealDem),
    MapToolsOnClicksThatFindNothing(),
    CommandsWithoutTheFramework(),
    NodesOfLinesWhoseClosingBoxHasNoAnswer(),
    FillWhoseOkOnlyClosingBoxIsAnsweredYes(),
    NerinIdsWhoseClosingBoxIsAnsweredYes(),
    TheChainOnARealDemAlikeInEveryStore("TheChainOnARealDemAlikeInAGeoPackage",
                                        StoreKind::GeoPackage),
    TheChainOnARealDemAlikeInEveryStore("TheChainOnARealDemAlikeInAShapefileFolder",
                                        StoreKind::ShapefileFolder),
    TheChainOnARealDemAlikeInEveryStore("TheChainOnARealDemAlikeInAPostgisSchema",
                                        StoreKind::PostGIS),
    CatchmentPolygonsIntoAGeoPackageAnotherProgramHoldsLocked(),
    AShapefileSavedWhileARunWritesTheFolderSurvives(),
    TwoDocumentsOnOneShapefileFolder(),
    KilledAtEachRenameOfACommit(),
    DrainageLinesOnAFullDisk(),
    ShapefilesOnAReadOnlyMount(),
    APlantedOldFilesLink(),
};

} // namespace

QV_ACCEPTANCE_TABLE(Quellith9Acceptance, kCases);
