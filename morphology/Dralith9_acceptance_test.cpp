// The terrain morphology as a user runs it: a DEM made by gdal_translate and a drainage area
// written by ogr2ogr into the user's store, both added to a document made by plotvane, the
// dialogs answered on the command line, the elevation-area-volume rows read back by ogr2ogr.
#include "platform/testkit/SourceTree.h"
#include "platform/testkit/acceptance/CaseTable.h"
#include "platform/testkit/acceptance/TerrainChain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>

namespace
{

using namespace platform::testkit::acceptance;

// The plane 120 - 0.5 x column over 40 x 30 cells, and the drainage area over its columns 0 to
// 19 and 20 of its rows.
constexpr int kAreaCols = 20, kAreaRows = 20;
// The rows' frames share the cell size.
constexpr double kCellArea = kRoundUtm.cell * kRoundUtm.cell;
static_assert(kDemoUtm.cell == kRoundUtm.cell);

void PlaneAndAreaInTheMap(CaseContext& c)
{
    const GridFrame& frame = c.session.Frame();
    c.session.Add({EastwardPlane(c.session, "dem", 40, 30).string()}, "DEM");
    c.store.Load("Areas",
                 FeatureCollection({Feature(R"("NerinID": 21)", BoxGeometry(frame, 0, 5, 20, 25))}),
                 frame.epsg);
    c.session.Add(c.store.AddArguments("Areas"), "Areas");
}

// Below a slice's top the area holds the cells lower than the top, and the volume between
// them and the top.
void SlicesByHand(CaseContext& c)
{
    const auto rows = OgrRows(c.session / "map.gpkg", "SELECT * FROM DrainEAV");
    ASSERT_FALSE(rows.empty());
    int checked = 0;
    for (const auto& row : rows) {
        const double top = std::stod(row.at("topelev"));
        double area = 0, volume = 0;
        for (int col = 0; col < kAreaCols; ++col) {
            const double z = 120.0 - 0.5 * col;
            if (z < top) {
                area += kAreaRows * kCellArea;
                volume += kAreaRows * kCellArea * (top - z);
            }
        }
        EXPECT_EQ(row.at("featureid"), "21");
        EXPECT_NEAR(std::stod(row.at("cumarea")), area, 1e-6) << top;
        EXPECT_NEAR(std::stod(row.at("cumvolume")), volume, 1e-6) << top;
        ++checked;
    }
    // slices every 2 m from the lowest cell, 110.5, to above the highest, 120
    EXPECT_GE(checked, 5);
}

Case AreaOnTheGrid(std::string name, StoreKind store, GridFrame frame = kRoundUtm)
{
    return {
        .name = std::move(name),
        .store = store,
        .frame = frame,
        .prepare = PlaneAndAreaInTheMap,
        .steps = {{"Dralith9.clsLayerSetup", {"form frmLayerSetup: select optGRID; press cmdOK"}},
                  {"Dralith9.clsDrainageArea",
                   {"form frmElevAreaVol: choose cboinputs(0)=Areas; choose cboinputs(1)=DEM; "
                    "select optSliceIncrement; type txtSliceIncrement=2; press cmdOK"},
                   "1 drainage area(s) successfully processed, 0 failed."}},
        .classes = {{"DrainEAV", "None", -1, std::nullopt}},
        .check = SlicesByHand,
    };
}

// Two areas of 20 x 30 cells side by side over the whole plane.
void TwoAreasOverThePlane(CaseContext& c)
{
    const GridFrame& frame = c.session.Frame();
    c.session.Add({EastwardPlane(c.session, "dem", 40, 30).string()}, "DEM");
    c.store.Load(
        "Areas",
        FeatureCollection(
            {Feature(R"("NerinID": 1, "IsPitted": 0)", BoxGeometry(frame, 0, 0, 20, 30)),
             Feature(R"("NerinID": 2, "IsPitted": 0)", BoxGeometry(frame, 20, 0, 40, 30))}),
        frame.epsg);
    c.session.Add(c.store.AddArguments("Areas"), "Areas");
}

// The side the two areas share and each area's stretch of the outer edge, which runs along the
// grid's rim: each link once, and every line draped within the plane's heights.
void SharedSideAndOuterEdges(CaseContext& c)
{
    std::set<std::pair<std::string, std::string>> links;
    for (const auto& row : OgrRows(c.session / "map.gpkg", "SELECT * FROM DrainConn"))
        links.insert({row.at("featureid1"), row.at("featureid2")});
    EXPECT_EQ(links, (std::set<std::pair<std::string, std::string>>{
                         {"1", "-1"}, {"1", "2"}, {"2", "-1"}}));
    const auto lines = OgrRows(c.session / "map.gpkg", "SELECT * FROM DrainageBoundary");
    ASSERT_EQ(lines.size(), 3u);
    // The plane's cell centres run from 120 (column 0) to 100.5 (column 39).
    for (const auto& line : lines) {
        EXPECT_GE(std::stod(line.at("minelev")), 100.5 - 1e-6);
        EXPECT_LE(std::stod(line.at("maxelev")), 120 + 1e-6);
    }
}

Case BoundariesOnTheGrid(std::string name, GridFrame frame)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare = TwoAreasOverThePlane,
        .steps = {{"Dralith9.clsLayerSetup", {"form frmLayerSetup: select optGRID; press cmdOK"}},
                  {"Dralith9.clsDrainageBoundary",
                   {"form frmDrainBoundary: choose cboinputs(0)=Areas; choose cboinputs(1)=DEM; "
                    "check chkExternalBoundary; select optSliceIncrement; "
                    "type txtSliceIncrement=2; press cmdOK"},
                   "Drainage Boundary Characterization successfully completed!"}},
        .classes = {{"DrainConn", "None", 3, std::nullopt},
                    {"DrainageBoundary", "3D Multi Line String", 3}},
        .check = SharedSideAndOuterEdges,
    };
}

namespace fs = std::filesystem;

// ---- Drainage boundaries on cuts of real DEMs ----

// Areas in cell units of the cut: rings of cell corners (column, row from the bottom), written
// with a vertex at every cell corner along their sides, as outlines traced from a grid have them,
// or with their corners only, as a user draws them.
struct Area {
    int id;
    std::vector<std::pair<int, int>> ring;
};

std::string Number(double value)
{
    std::ostringstream text;
    text << std::setprecision(17) << value;
    return text.str();
}

std::string OutlineGeometry(const GridFrame& frame, const std::vector<std::pair<int, int>>& ring,
                            bool everyCellCorner = true)
{
    std::string text = R"({"type": "Polygon", "coordinates": [[)";
    bool first = true;
    const auto vertex = [&](int col, int row) {
        text += std::string(first ? "" : ", ") + "[" + Number(frame.X(col)) + ", " +
                Number(frame.Y(row)) + "]";
        first = false;
    };
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        const auto [c0, r0] = ring[k];
        const auto [c1, r1] = ring[k + 1];
        const int steps = everyCellCorner ? std::max(std::abs(c1 - c0), std::abs(r1 - r0)) : 1;
        for (int i = 0; i < steps; ++i)
            vertex(c0 + (c1 - c0) * i / steps, r0 + (r1 - r0) * i / steps);
    }
    vertex(ring.back().first, ring.back().second);
    return text + "]]}";
}

std::vector<std::pair<int, int>> BoxRing(int c0, int r0, int c1, int r1)
{
    return {{c0, r0}, {c0, r1}, {c1, r1}, {c1, r0}, {c0, r0}};
}

// 3 x 3 boxes of 20 x 15 cells over a cut of 60 x 45 cells, numbered from 1 at the north-west
// corner along the rows.
std::vector<Area> NineBoxes()
{
    std::vector<Area> areas;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            areas.push_back(
                {1 + i + 3 * j, BoxRing(20 * i, 15 * (2 - j), 20 * i + 20, 15 * (3 - j))});
    return areas;
}

// Every pair of the nine boxes that shares a side, and each box on the rim with the outside
// (-1), with its one stretch's length in cells (sides 20 wide and 15 high).
std::map<std::pair<int, int>, int> NineBoxLinks()
{
    std::map<std::pair<int, int>, int> links;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int id = 1 + i + 3 * j;
            if (i < 2)
                links[{id, id + 1}] = 15;
            if (j < 2)
                links[{id, id + 3}] = 20;
            const int outside = (i != 1 ? 15 : 0) + (j != 1 ? 20 : 0);
            if (outside > 0)
                links[{-1, id}] = outside;
        }
    return links;
}

// The demo's own DEM (made by its script: the Trinidad DEM warped to UTM 13 N at 90 m), once
// per test program.
fs::path DemoDem()
{
    static const platform::testkit::TempFolder folder("qv-demo-dem");
    const fs::path dem = folder / "trinidad.tif";
    if (!fs::exists(dem)) {
        const std::vector<std::string> command{
            "/bin/bash", platform::testkit::SourceFile("scripts/prepare-demo-dem.sh").string(),
            dem.string()};
        const auto made = RunProgram(command);
        EXPECT_EQ(made.exitCode, 0) << Describe(command, made);
    }
    return dem;
}

// A cut of cols x rows cells (60 x 45 unless named) of the demo's DEM from column col0, row
// row0 of its top left; with a shift, its origin moved by whole cells (the same cells elsewhere).
fs::path DemoCut(CaseContext& c, int col0, int row0, int shiftCols = 0, int shiftRows = 0,
                 int cols = 60, int rows = 45, const std::string& name = "dem.tif")
{
    const fs::path dem = c.session / name;
    std::vector<std::string> command{"gdal_translate",
                                     "-q",
                                     "-srcwin",
                                     std::to_string(col0),
                                     std::to_string(row0),
                                     std::to_string(cols),
                                     std::to_string(rows)};
    if (shiftCols != 0 || shiftRows != 0) {
        // The demo DEM's corner and 90 m cells (its geotransform).
        const GridFrame at = FrameOfGrid(DemoDem());
        const double west = at.x0 + (col0 + shiftCols) * at.cell;
        const double north = at.y0 + (1239 - row0 + shiftRows) * at.cell;
        command.insert(command.end(),
                       {"-a_ullr", Number(west), Number(north), Number(west + cols * at.cell),
                        Number(north - rows * at.cell)});
    }
    command.insert(command.end(), {DemoDem().string(), dem.string()});
    RunGdalTool(command);
    return dem;
}

// With everyCellCorner off the areas' rings have their corners only, as a user draws boxes.
void AreasInTheMap(CaseContext& c, const fs::path& dem, const std::vector<Area>& areas,
                   bool everyCellCorner = true)
{
    c.session.Add({dem.string()}, "DEM");
    const GridFrame frame = FrameOfGrid(dem);
    std::vector<std::string> features;
    for (const Area& area : areas)
        features.push_back(
            Feature(R"("NerinID": )" + std::to_string(area.id) + R"(, "IsPitted": 0)",
                    OutlineGeometry(frame, area.ring, everyCellCorner)));
    c.store.Load("Areas", FeatureCollection(features), frame.epsg);
    c.session.Add(c.store.AddArguments("Areas"), "Areas");
}

// The cells of a grid as gdal_translate writes them to an ASCII grid: values by row from the
// north, and the NoData value.
struct AsciiGrid {
    GridFrame frame;
    int cols = 0, rows = 0;
    std::vector<double> values;
    double noData = 0;

    static AsciiGrid Read(CaseContext& c, const fs::path& dem)
    {
        AsciiGrid grid;
        grid.frame = FrameOfGrid(dem);
        const fs::path text = c.session / ".cells.asc";
        RunGdalTool({"gdal_translate", "-q", "-of", "AAIGrid", dem.string(), text.string()});
        std::ifstream in(text);
        std::string key;
        double value = 0;
        for (int k = 0; k < 6 && in >> key >> value; ++k) {
            if (key == "ncols")
                grid.cols = int(value);
            else if (key == "nrows")
                grid.rows = int(value);
            else if (key == "NODATA_value")
                grid.noData = value;
        }
        while (in >> value)
            grid.values.push_back(value);
        EXPECT_EQ(grid.values.size(), std::size_t(grid.cols) * std::size_t(grid.rows));
        return grid;
    }
    /// Whether every cell within `reach` map units of the point holds no data (none: the point
    /// lies off the grid).
    std::optional<bool> AllNoDataAround(double x, double y, double reach) const
    {
        return CellsAround(x, y, reach, [&](double v) { return v == noData; });
    }
    /// Whether every cell within `reach` map units of the point holds data.
    std::optional<bool> AllDataAround(double x, double y, double reach) const
    {
        return CellsAround(x, y, reach, [&](double v) { return v != noData; });
    }
    std::optional<bool> CellsAround(double x, double y, double reach,
                                    const std::function<bool(double)>& each) const
    {
        const double cell = frame.cell;
        const int c0 = std::max(0, int(std::floor((x - reach - frame.x0) / cell)));
        const int c1 = std::min(cols - 1, int(std::floor((x + reach - frame.x0) / cell)));
        const double north = frame.Y(rows);
        const int r0 = std::max(0, int(std::floor((north - y - reach) / cell)));
        const int r1 = std::min(rows - 1, int(std::floor((north - y + reach) / cell)));
        if (c0 > c1 || r0 > r1)
            return std::nullopt;
        for (int r = r0; r <= r1; ++r)
            for (int col = c0; col <= c1; ++col)
                if (!each(values[std::size_t(r) * std::size_t(cols) + std::size_t(col)]))
                    return false;
        return true;
    }
};

// The paths of a line's WKT ("MULTILINESTRING Z ((x y z, ...), (...))"), x, y and z each.
std::vector<std::vector<std::array<double, 3>>> PathsOf(const std::string& wkt)
{
    std::vector<std::vector<std::array<double, 3>>> paths;
    std::size_t at = wkt.find('(');
    while ((at = wkt.find_first_of("(,)", at)) != std::string::npos) {
        const char c = wkt[at];
        if (c == '(' && (at + 1 < wkt.size() && wkt[at + 1] != '(')) {
            paths.emplace_back();
        }
        if (c == ')') {
            ++at;
            continue;
        }
        ++at;
        if (paths.empty() || wkt[at] == '(')
            continue;
        std::istringstream point(wkt.substr(at, wkt.find_first_of(",)", at) - at));
        std::array<double, 3> xyz{};
        if (point >> xyz[0] >> xyz[1] >> xyz[2])
            paths.back().push_back(xyz);
    }
    return paths;
}

// Horizontal lengths on the ground by hand: planar on a projected frame; on a geographic one
// the radii of curvature of the WGS 84 ellipsoid at the segment's middle latitude, east along
// the parallel and north along the meridian.
double GroundLength(const GridFrame& frame, const std::vector<std::array<double, 3>>& path)
{
    double length = 0;
    for (std::size_t k = 1; k < path.size(); ++k) {
        double dx = path[k][0] - path[k - 1][0], dy = path[k][1] - path[k - 1][1];
        if (frame.epsg == 4326) {
            const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
            const double rad = std::numbers::pi / 180;
            const double s = std::sin((path[k][1] + path[k - 1][1]) / 2 * rad);
            const double w = std::sqrt(1 - e2 * s * s);
            dx *= a * std::cos(std::asin(s)) / w * rad;
            dy *= a * (1 - e2) / (w * w * w) * rad;
        }
        length += std::hypot(dx, dy);
    }
    return length;
}

constexpr double kNoElevation = -99;

// Every pair's link and line; a vertex without a height (at -99) exactly where it touches NoData
// cells only, the boundary's range and its slices from the vertices with heights only (a real
// height of -99 among them), each stretch a part of the length the areas share, and the widths
// and perimeters on the ground.
// A boundary of the outputs as ogr2ogr reads it: its feature and its slice rows.
struct StoredBoundary {
    std::map<std::string, std::string> line;
    std::vector<std::map<std::string, std::string>> slices;
};
// The boundaries by the pair of areas they link (the lower identifier first, -1 the outside),
// each pair linked once.
std::map<std::pair<int, int>, StoredBoundary> BoundariesByPair(const CaseContext& c)
{
    std::map<std::string, std::pair<int, int>> pairOf;
    for (const auto& row : OgrRows(c.outputs, "SELECT * FROM DrainConn")) {
        const int one = std::stoi(row.at("featureid1")), two = std::stoi(row.at("featureid2"));
        const auto pair = std::minmax(one, two);
        EXPECT_FALSE(pairOf.count(row.at("featureid"))) << row.at("featureid");
        pairOf[row.at("featureid")] = {pair.first, pair.second};
    }
    std::map<std::pair<int, int>, StoredBoundary> boundaries;
    for (const auto& line : OgrRows(c.outputs, "SELECT * FROM DrainageBoundary")) {
        const auto pair = pairOf.at(line.at("nerinid"));
        EXPECT_FALSE(boundaries.count(pair)) << pair.first << " " << pair.second;
        boundaries[pair].line = line;
        pairOf.erase(line.at("nerinid"));
    }
    EXPECT_TRUE(pairOf.empty()) << "links without a line";
    std::map<std::string, std::pair<int, int>> byId;
    for (const auto& [pair, boundary] : boundaries)
        byId[boundary.line.at("nerinid")] = pair;
    for (const auto& row : OgrRows(c.outputs, "SELECT * FROM BndEWA"))
        boundaries[byId.at(row.at("featureid"))].slices.push_back(row);
    return boundaries;
}

// The slices by increment from the lowest to the highest height, by hand: the zero slice at the
// lowest, whole steps, then one that ends at the highest (bottom and top of each).
std::vector<std::pair<double, double>> SlicesByIncrement(double low, double high, double step)
{
    const int n = low == high ? 1 : int(std::nearbyint((high - low) / step)); // halves to even
    std::vector<std::pair<double, double>> slices;
    double h = low, bottom = low;
    for (int i = 0; i <= n; ++i) {
        if (!(i == 0 && low == high)) {
            slices.emplace_back(bottom, h);
            bottom = h;
        }
        h = i == n - 1 ? high : h + step;
    }
    return slices;
}

// With `increment` the slices are by that increment, every one of them present.
void BoundariesOfThePairs(CaseContext& c, const std::map<std::pair<int, int>, int>& lengths,
                          const std::map<std::pair<int, int>, int>& parts = {},
                          std::optional<double> increment = std::nullopt)
{
    const AsciiGrid cells = AsciiGrid::Read(c, c.session / "dem.tif");
    const bool geographic = cells.frame.epsg == 4326;
    // The areas' coarse grid moves a vertex about 1 cm.
    const double reach = geographic ? 1e-6 : 0.05;
    const auto boundaries = BoundariesByPair(c);
    std::set<std::pair<int, int>> linked, expected;
    for (const auto& [pair, boundary] : boundaries)
        linked.insert(pair);
    for (const auto& [pair, length] : lengths)
        expected.insert(pair);
    EXPECT_EQ(linked, expected);

    for (const auto& [pair, boundary] : boundaries) {
        const auto& line = boundary.line;
        SCOPED_TRACE("boundary of " + std::to_string(pair.first) + " and " +
                     std::to_string(pair.second));
        const auto paths = PathsOf(line.at("wkt"));
        const auto wantParts = parts.count(pair) ? parts.at(pair) : 1;
        EXPECT_EQ(int(paths.size()), wantParts) << line.at("wkt");
        // Its 2D length, and on the ground that of its segments between real heights.
        double planar = 0, ground = 0, low = HUGE_VAL, high = -HUGE_VAL;
        for (const auto& path : paths) {
            std::vector<bool> height;
            for (const auto& [x, y, z] : path) {
                const auto noData = cells.AllNoDataAround(x, y, reach);
                ASSERT_TRUE(noData) << "a vertex off the grid: " << x << " " << y;
                height.push_back(!*noData);
                if (*noData) {
                    EXPECT_EQ(z, kNoElevation) << x << " " << y;
                } else {
                    low = std::min(low, z);
                    high = std::max(high, z);
                }
            }
            for (std::size_t k = 1; k < path.size(); ++k) {
                planar += std::hypot(path[k][0] - path[k - 1][0], path[k][1] - path[k - 1][1]);
                if (height[k] && height[k - 1])
                    ground += GroundLength(cells.frame, {path[k - 1], path[k]});
            }
        }
        // The stretches the areas share, and no segment across an area.
        EXPECT_NEAR(planar, lengths.at(pair) * cells.frame.cell, 1e-3 * cells.frame.cell);
        const auto& rows = boundary.slices;
        if (low > high) {
            EXPECT_EQ(line.at("minelev"), "");
            EXPECT_EQ(line.at("maxelev"), "");
            EXPECT_TRUE(rows.empty());
            continue;
        }
        EXPECT_NEAR(std::stod(line.at("minelev")), low, 1e-3);
        EXPECT_NEAR(std::stod(line.at("maxelev")), high, 1e-3);
        ASSERT_FALSE(rows.empty());
        double width = 0, perimeter = 0;
        for (const auto& row : rows) {
            EXPECT_GE(std::stod(row.at("bottomelev")), low - 1e-3);
            EXPECT_LE(std::stod(row.at("topelev")), high + 1e-3);
            width = std::max(width, std::stod(row.at("slcwidth")));
            perimeter = std::max(perimeter, std::stod(row.at("slcperimeter")));
        }
        // Every wetted length lies on the stretches with heights, on the ground; at the top
        // level (the slices by count reach it) nearly all of them is wet, and the wetted
        // perimeter is no shorter.
        EXPECT_LE(width, ground + 0.05);
        EXPECT_GE(width, 0.5 * ground);
        EXPECT_GE(perimeter, width - 0.05);
        if (!increment)
            continue;
        const auto slices = SlicesByIncrement(low, high, *increment);
        ASSERT_EQ(rows.size(), slices.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(std::stod(rows[k].at("bottomelev")), slices[k].first, 1e-3) << k;
            EXPECT_NEAR(std::stod(rows[k].at("topelev")), slices[k].second, 1e-3) << k;
        }
    }
}

const char* const kBoundaryForm =
    "form frmDrainBoundary: choose cboinputs(0)=Areas; choose cboinputs(1)=DEM; "
    "check chkExternalBoundary; select optSliceCount; type txtSliceCount=5; press cmdOK";
const Step kLayerSetup{"Dralith9.clsLayerSetup",
                       {"form frmLayerSetup: select optGRID; press cmdOK"}};

std::string NoHeights(int area)
{
    return "The boundary between drainage area " + std::to_string(area) +
           " and the outside lies on NoData cells only and has no elevations or slices.";
}

// The nine boxes on a cut of the demo's DEM whose rim is NoData, the boundaries with the outside
// too: the box whose outside lies wholly on NoData is named.
Case NineBoxesOnARim(std::string name, int col0, int row0, int onNoData, int shiftCols = 0,
                     int shiftRows = 0)
{
    return {
        .name = std::move(name),
        .frame = kDemoUtm,
        .prepare =
            [=](CaseContext& c) {
                AreasInTheMap(c, DemoCut(c, col0, row0, shiftCols, shiftRows), NineBoxes());
            },
        .steps = {kLayerSetup,
                  {"Dralith9.clsDrainageBoundary", {kBoundaryForm}, NoHeights(onNoData)}},
        .classes = {{"DrainConn", "None", 20, std::nullopt},
                    {"DrainageBoundary", "3D Multi Line String", 20}},
        .check = [](CaseContext& c) { BoundariesOfThePairs(c, NineBoxLinks()); },
    };
}

// On the east rim a "C" of seven boxes round the centre box 5 and the east box 6: 1 and 6 share
// 6's north and south sides, two stretches apart whose line crosses NoData cells.
Case StretchesApartOnTheEastRim()
{
    const std::vector<Area> areas = {
        {1, {{0, 0}, {0, 45}, {60, 45}, {60, 30}, {20, 30}, {20, 15}, {60, 15}, {60, 0}, {0, 0}}},
        {5, BoxRing(20, 15, 40, 30)},
        {6, BoxRing(40, 15, 60, 30)}};
    return {
        .name = "DrainageBoundariesInTwoStretchesOnTheEastRimOfADemoCut",
        .frame = kDemoUtm,
        .prepare = [=](CaseContext& c) { AreasInTheMap(c, DemoCut(c, 1918, 0), areas); },
        .steps = {kLayerSetup, {"Dralith9.clsDrainageBoundary", {kBoundaryForm}, NoHeights(6)}},
        .classes = {{"DrainageBoundary", "3D Multi Line String", 5}},
        .check =
            [](CaseContext& c) {
                BoundariesOfThePairs(c,
                                     {{{1, 5}, 55},
                                      {{1, 6}, 40},
                                      {{5, 6}, 15},
                                      {{-1, 1}, 2 * 60 + 45 + 15 + 15},
                                      {{-1, 6}, 15}},
                                     {{{1, 6}, 2}});
            },
    };
}

// The nine boxes on the geographic DEM as it comes (3 arc-seconds): lengths, widths and
// perimeters in metres.
Case NineBoxesOnTheGeographicDem()
{
    return {
        .name = "DrainageBoundariesInMetresOnTheGeographicDem",
        .frame = kGeographic,
        .prepare =
            [](CaseContext& c) {
                AreasInTheMap(c, c.session.RealDem("dem", 1000, 500, 60, 45), NineBoxes());
            },
        .steps = {kLayerSetup,
                  {"Dralith9.clsDrainageBoundary",
                   {kBoundaryForm},
                   "Drainage Boundary Characterization successfully completed!"}},
        .classes = {{"DrainageBoundary", "3D Multi Line String", 20}},
        .check = [](CaseContext& c) { BoundariesOfThePairs(c, NineBoxLinks()); },
    };
}

// ---- Boundaries beside NoData cells ----

// A copy of a grid with `count` of its columns from `first` set to NoData, as a user masks a
// strip of a DEM: gdal_rasterize burns the grid's NoData value (-9999) under a polygon over the
// strip's cell centres.
fs::path WithNoDataColumns(CaseContext& c, const fs::path& dem, int first, int count,
                           const std::string& name)
{
    const fs::path masked = c.session / name;
    RunGdalTool({"gdal_translate", "-q", dem.string(), masked.string()});
    const GridSummary grid = GdalSummary(dem);
    EXPECT_NE(grid.text.find("NoData Value=-9999"), std::string::npos) << grid.text;
    const GridFrame frame = FrameOfGrid(dem);
    const fs::path strip = c.session.Write(
        "strip.geojson",
        FeatureCollection({Feature(
            "", BoxGeometry(frame, first + 0.25, -1, first + count - 0.25, grid.rows + 1))}));
    const fs::path stored = c.session / "strip.gpkg";
    RunGdalTool({"ogr2ogr", "-a_srs", "EPSG:" + std::to_string(frame.epsg), stored.string(),
                 strip.string()});
    RunGdalTool({"gdal_rasterize", "-q", "-burn", "-9999", stored.string(), masked.string()});
    return masked;
}

std::string BoundaryFormByIncrement(const std::string& dem, bool overwrite = false)
{
    return "form frmDrainBoundary: choose cboinputs(0)=Areas; choose cboinputs(1)=" + dem +
           "; check chkExternalBoundary; " + (overwrite ? "check chkOverwrite; " : "") +
           "select optSliceIncrement; type txtSliceIncrement=1; press cmdOK";
}

// The nine boxes, drawn by their corners, on a 61 x 47 cut of the demo's DEM whose west column
// is NoData; then the same boxes overwritten on the cut as it comes. A line on both is draped
// where the surface of the rim's cut has heights: every vertex of the line without the rim whose
// cells within a cell all hold data there is a vertex of the rim's line with the same height, so
// each pair's range on the rim holds that of its stretches on data, its slices reach it by the
// metre and its widest slice is as wide as those stretches.
Case BoundariesBesideANoDataColumn()
{
    return {
        .name = "DrainageBoundariesBesideANoDataWestColumnKeepTheirStretchesOnData",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                const auto whole = DemoCut(c, 903, 517, 0, 0, 61, 47, "whole.tif");
                AreasInTheMap(c, WithNoDataColumns(c, whole, 0, 1, "dem.tif"), NineBoxes(), false);
                c.session.Add({whole.string()}, "WholeDEM");
            },
        .steps = {kLayerSetup,
                  {"Dralith9.clsDrainageBoundary", {BoundaryFormByIncrement("DEM")}, NoHeights(4)}},
        .check =
            [](CaseContext& c) {
                BoundariesOfThePairs(c, NineBoxLinks(), {}, 1.0);
                const auto onRim = BoundariesByPair(c);
                const AsciiGrid rim = AsciiGrid::Read(c, c.session / "dem.tif");
                const auto again = c.session.Run("Dralith9.clsDrainageBoundary",
                                                 {BoundaryFormByIncrement("WholeDEM", true)});
                ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
                const auto whole = BoundariesByPair(c);
                ASSERT_EQ(whole.size(), onRim.size());
                int touching = 0;
                for (const auto& [pair, before] : whole) {
                    SCOPED_TRACE("boundary of " + std::to_string(pair.first) + " and " +
                                 std::to_string(pair.second));
                    const StoredBoundary& after = onRim.at(pair);
                    const auto rimPaths = PathsOf(after.line.at("wkt"));
                    double low = HUGE_VAL, high = -HUGE_VAL, length = 0;
                    bool offData = false;
                    const double top =
                        after.line.at("maxelev").empty() ? 0 : std::stod(after.line.at("maxelev"));
                    for (const auto& path : PathsOf(before.line.at("wkt"))) {
                        bool last = false;
                        for (std::size_t k = 0; k < path.size(); ++k) {
                            const auto [x, y, z] = path[k];
                            const bool onData =
                                rim.AllDataAround(x, y, rim.frame.cell).value_or(false);
                            offData = offData || !onData;
                            // A flat at the top level is no part of its width.
                            const bool flatAtTop =
                                last && z == path[k - 1][2] && std::abs(z - top) < 1e-3;
                            if (onData && last && !flatAtTop)
                                length += std::hypot(x - path[k - 1][0], y - path[k - 1][1]);
                            last = onData;
                            if (!onData)
                                continue;
                            low = std::min(low, z);
                            high = std::max(high, z);
                            bool found = false;
                            for (const auto& rimPath : rimPaths)
                                for (const auto& v : rimPath)
                                    if (std::abs(v[0] - x) < 1e-6 && std::abs(v[1] - y) < 1e-6) {
                                        EXPECT_NEAR(v[2], z, 1e-6) << x << " " << y;
                                        found = true;
                                    }
                            EXPECT_TRUE(found) << x << " " << y << " " << z;
                        }
                    }
                    touching += offData;
                    if (low > high)
                        continue;
                    EXPECT_LE(std::stod(after.line.at("minelev")), low + 1e-3);
                    EXPECT_GE(std::stod(after.line.at("maxelev")), high - 1e-3);
                    EXPECT_GE(after.slices.size(), std::size_t(high - low) + 1);
                    double widest = 0;
                    for (const auto& row : after.slices)
                        widest = std::max(widest, std::stod(row.at("slcwidth")));
                    EXPECT_GE(widest, length - 0.05);
                }
                // 1 and 4, 4 and 7, and the outside of 1, 4 and 7 lie beside the column.
                EXPECT_EQ(touching, 5);
            },
    };
}

// Two areas of 20 x 30 cells side by side on a grid whose west column is NoData, its columns
// 1 to 9 a flat at -99.0 m and 0.5 m higher a column from there: -99 is a height like any other,
// the lowest of the boundaries on the flat, and every slice from it by the metre is there.
Case BoundariesOnAFlatAtMinus99()
{
    return {
        .name = "DrainageBoundariesOnAFlatAtMinus99BesideNoDataStartAtMinus99",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                const auto dem = c.session.Grid("dem", 40, 30, [](int col, int) {
                    return col == 0 ? -9999.0 : col <= 9 ? -99.0 : -99.0 + 0.5 * (col - 9);
                });
                AreasInTheMap(c, dem, {{1, BoxRing(0, 0, 20, 30)}, {2, BoxRing(20, 0, 40, 30)}});
            },
        .steps = {kLayerSetup,
                  {"Dralith9.clsDrainageBoundary",
                   {BoundaryFormByIncrement("DEM")},
                   "Drainage Boundary Characterization successfully completed!"}},
        .check =
            [](CaseContext& c) {
                BoundariesOfThePairs(c, {{{1, 2}, 30}, {{-1, 1}, 70}, {{-1, 2}, 70}}, {}, 1.0);
                const auto outside = BoundariesByPair(c).at({-1, 1});
                EXPECT_EQ(std::stod(outside.line.at("minelev")), -99);
                EXPECT_EQ(std::stod(outside.slices.front().at("topelev")), -99);
                // Its vertices on the NoData column keep the stored -99 of a vertex without a
                // height.
                const AsciiGrid dem = AsciiGrid::Read(c, c.session / "dem.tif");
                int onNoData = 0;
                for (const auto& path : PathsOf(outside.line.at("wkt")))
                    for (const auto& [x, y, z] : path)
                        if (*dem.AllNoDataAround(x, y, 0.05)) {
                            EXPECT_EQ(z, -99) << x << " " << y;
                            ++onNoData;
                        }
                EXPECT_GT(onNoData, 0);
            },
    };
}

// Two areas side by side on a grid whose west half is NoData: the one wholly on it has no
// elevation range and no rows, and the closing text names it; the other is measured.
Case AreaWhollyOnNoData()
{
    return {
        .name = "DrainageAreaWhollyOnNoDataIsNamedInTheClosingText",
        .prepare =
            [](CaseContext& c) {
                const auto dem = c.session.Grid("dem", 40, 30, [](int col, int) {
                    return col < 20 ? -9999.0 : 120.0 - 0.5 * col;
                });
                AreasInTheMap(c, dem, {{1, BoxRing(0, 0, 20, 30)}, {2, BoxRing(20, 0, 40, 30)}});
            },
        .steps = {kLayerSetup,
                  {"Dralith9.clsDrainageArea",
                   {"form frmElevAreaVol: choose cboinputs(0)=Areas; choose cboinputs(1)=DEM; "
                    "select optSliceIncrement; type txtSliceIncrement=2; press cmdOK"},
                   "1 drainage area(s) successfully processed, 1 failed.\r\nThe drainage area 1 "
                   "lies on NoData cells or off the DEM only and has no elevation range or "
                   "slices."}},
        .check =
            [](CaseContext& c) {
                std::map<std::string, std::string> done;
                for (const auto& area : OgrRows(c.store.OgrName(), "SELECT * FROM Areas")) {
                    done[area.at("nerinid")] = area.at("isdone");
                    EXPECT_EQ(area.at("minelev").empty(), area.at("nerinid") == "1");
                }
                EXPECT_EQ(done, (std::map<std::string, std::string>{{"1", "-1"}, {"2", "1"}}));
                const auto rows = OgrRows(c.outputs, "SELECT * FROM DrainEAV");
                EXPECT_FALSE(rows.empty());
                for (const auto& row : rows)
                    EXPECT_EQ(row.at("featureid"), "2");
            },
    };
}

// ---- Connectivity over a NoData strip ----

// The terrain chain from Fill Sinks to the drainage points, streams from 10 cells.
const std::vector<Step> kTerrainChain(TerrainChainSteps().begin(),
                                      TerrainChainSteps().begin() + 10);

// The first vertex of a line's WKT, x and y.
std::pair<double, double> StartOf(const std::string& wkt)
{
    std::istringstream point(
        wkt.substr(wkt.find_last_of('(', wkt.find_first_of("0123456789-")) + 1));
    std::pair<double, double> xy;
    point >> xy.first >> xy.second;
    return xy;
}

// The chain on a 157 x 121 cut of the demo's DEM, every catchment pitted; their boundaries on the
// cut whose east 3 columns are NoData, and the connectivity over them. Every link starts at the
// lowest vertex of its boundary that has a height (its cells in the NoData strip's DEM are not
// all NoData); a boundary with none is named in the closing text and left not done, every other
// included one is done with a link into each of its areas.
Case ConnectivityBesideAnEastNoDataStrip()
{
    return {
        .name = "DrainageConnectivityBesideAnEastNoDataStripStartsFromHeightsOnly",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                const auto whole = DemoCut(c, 1101, 633, 0, 0, 157, 121, "dem.tif");
                c.session.Add({whole.string()}, "DEM");
                c.session.Add({WithNoDataColumns(c, whole, 154, 3, "rim.tif").string()}, "RimDEM");
            },
        .steps = kTerrainChain,
        .check =
            [](CaseContext& c) {
                for (const char* sql : {"ALTER TABLE Catchment ADD COLUMN IsPitted INTEGER",
                                        "UPDATE Catchment SET IsPitted = 1"})
                    RunGdalTool({"ogrinfo", "-q", c.outputs, "-sql", sql});
                RunStep(c.session, kLayerSetup);
                RunStep(c.session, {"Dralith9.clsDrainageBoundary",
                                    {"form frmDrainBoundary: choose cboinputs(0)=Catchment; choose "
                                     "cboinputs(1)=RimDEM; check chkExternalBoundary; press cmdOK"},
                                    "lies on NoData cells only and has no elevations or slices."});
                const auto run = c.session.Run("Dralith9.clsDrainageConnectivity", {});
                ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

                const AsciiGrid rim = AsciiGrid::Read(c, c.session / "rim.tif");
                const auto boundaries = OgrRows(c.outputs, "SELECT * FROM DrainageBoundary");
                std::map<std::string, std::vector<std::vector<std::array<double, 3>>>> paths;
                for (const auto& line : boundaries)
                    paths[line.at("nerinid")] = PathsOf(line.at("wkt"));
                std::map<std::string, int> links;
                for (const auto& line : OgrRows(c.outputs, "SELECT * FROM BoundaryDrainageLine")) {
                    const auto [x, y] = StartOf(line.at("wkt"));
                    ++links[line.at("linkid")];
                    SCOPED_TRACE("link from boundary " + line.at("linkid"));
                    double lowest = HUGE_VAL, start = HUGE_VAL;
                    for (const auto& path : paths.at(line.at("linkid")))
                        for (const auto& [vx, vy, z] : path) {
                            if (*rim.AllNoDataAround(vx, vy, 0.05))
                                continue;
                            lowest = std::min(lowest, z);
                            if (std::abs(vx - x) < 1e-6 && std::abs(vy - y) < 1e-6)
                                start = z;
                        }
                    EXPECT_EQ(start, lowest) << x << " " << y;
                }

                std::map<std::string, std::map<std::string, std::string>> connOf;
                for (const auto& row : OgrRows(c.outputs, "SELECT * FROM DrainConn"))
                    connOf[row.at("featureid")] = row;
                std::string unlinked;
                std::size_t done = 0;
                // In the order the run takes the boundaries.
                for (const auto& boundary : boundaries) {
                    const auto id = boundary.at("nerinid");
                    const auto& row = connOf.at(id);
                    const int sides =
                        (row.at("featureid1") != "-1") + (row.at("featureid2") != "-1");
                    if (boundary.at("minelev").empty()) {
                        const auto side = [](const std::string& area) {
                            return area == "-1" ? std::string("the outside")
                                                : "drainage area " + area;
                        };
                        unlinked += "\r\nThe boundary " + id + " between " +
                                    side(row.at("featureid1")) + " and " +
                                    side(row.at("featureid2")) +
                                    " lies on NoData cells only and was not linked.";
                        EXPECT_EQ(row.at("isdone"), "0") << id;
                        EXPECT_EQ(links.count(id), 0u) << id;
                    } else {
                        EXPECT_EQ(row.at("isdone"), "1") << id;
                        EXPECT_EQ(links[id], sides) << id;
                        ++done;
                    }
                }
                EXPECT_FALSE(unlinked.empty());
                EXPECT_NE(run.out.find("Drainage area connectivity completed successfully for " +
                                       std::to_string(done) + " of " +
                                       std::to_string(paths.size()) + " feature(s)" + unlinked +
                                       " [OK] -> OK"),
                          std::string::npos)
                    << run.out;
            },
    };
}

// ---- Runs that end before the commit ----

// The nine boxes inside the demo's data, the document set up for the terrain grid and saved.
void NineBoxesSetUp(CaseContext& c)
{
    AreasInTheMap(c, DemoCut(c, 900, 500), NineBoxes());
    const auto setup = c.session.Run(kLayerSetup.command, kLayerSetup.answers);
    ASSERT_EQ(setup.exitCode, 0) << setup.out << setup.err;
}

// Esc at the second check (the first area's is the first), and at the check after the last
// area's work, before the commit: the run is cancelled and the folder stays as it was (the
// table checks that of every step that fails).
Case EscBeforeTheCommit(int check)
{
    return {
        .name = "DrainageBoundariesCancelledByEscAtCheck" + std::to_string(check),
        .frame = kDemoUtm,
        .prepare = NineBoxesSetUp,
        .steps = {{"Dralith9.clsDrainageBoundary",
                   {kBoundaryForm},
                   "plotvane: cancelled: CalcElevationVolumeWk:20001:Operation cancelled by the "
                   "user!",
                   1,
                   {"--escape-after", std::to_string(check)}}},
    };
}

// A command of the library run with the framework missing from the plugin folder, as a user
// may have it: it cannot do its work, says why, exits 1 and leaves the folder as it was.
Case WithoutTheFramework(const std::string& command)
{
    return {
        .name = "WithoutTheFramework" + command.substr(command.find(".cls") + 4) + "Fails",
        .frame = kDemoUtm,
        .prepare =
            [](CaseContext& c) {
                NineBoxesSetUp(c);
                c.session.UsePlugins({"Dralith9.so", "QuellithTools.xml", "QuellithHelp.html"});
            },
        .steps = {{command,
                   {},
                   "plotvane: error: Corelane is not loaded, load the framework and try again!",
                   1}},
    };
}

// The library, the framework, the identifier generator and the configuration in a plugin folder of
// the session's own, whose configuration a row may spoil.
const std::vector<std::string> kOwnPlugins = {"Dralith9.so", "Corelane9.so", "Serialith9.so",
                                              "QuellithTools.xml", "QuellithHelp.html"};

// The session's plugin folder with its configuration cut in half, as an interrupted copy leaves
// it: the file the system reads, named as the error names it.
std::string CutConfiguration(CaseContext& c)
{
    const auto file = c.session / ".user" / "plugins" / "QuellithTools.xml";
    CutInHalf(file);
    return file.string();
}

// A command whose settings come from the configuration, with the configuration cut short since
// before the document was made (so that the document stored none): the run fails naming the file
// and where its reading stopped, and nothing sends the user after a function or a number instead.
Case WithAnUnreadableConfiguration(const std::string& command, std::vector<std::string> answers)
{
    return {
        .name = "WithAnUnreadableConfiguration" + command.substr(command.find(".cls") + 4) +
                "FailsNamingIt",
        .frame = kDemoUtm,
        .plugins = kOwnPlugins,
        .prepare =
            [](CaseContext& c) {
                CutConfiguration(c);
                std::filesystem::remove(c.session.Document());
                c.session.NewDocument();
                AreasInTheMap(c, DemoCut(c, 900, 500), NineBoxes());
            },
        .check =
            [command, answers](CaseContext& c) {
                const auto file = c.session / ".user" / "plugins" / "QuellithTools.xml";
                const auto run = c.session.Run(command, answers);
                EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
                const std::string says = "plotvane: error: The configuration file " +
                                         file.string() + " cannot be read: ";
                EXPECT_EQ(run.err.rfind(says, 0), 0u) << run.err;
                EXPECT_NE(run.err.find(LastLinePlace(file)), std::string::npos) << run.err;
                EXPECT_EQ(run.err.find("has no function"), std::string::npos) << run.err;
                EXPECT_EQ(run.out.find("must be a number"), std::string::npos) << run.out;
            },
    };
}

// The document saved with the configuration it ran on, then the configuration cut short: the
// document's own stands in, the status line says so, and the boundaries are made.
Case BoundariesOnTheStoredConfiguration()
{
    return {
        .name = "DrainageBoundariesRunOnTheDocumentsConfigurationWhenTheFileIsCutShort",
        .frame = kDemoUtm,
        .plugins = kOwnPlugins,
        .prepare = NineBoxesSetUp,
        .check =
            [](CaseContext& c) {
                const std::string file = CutConfiguration(c);
                // The configuration named as it cannot be read, then what stands in for it.
                const auto run = c.session.Run("Dralith9.clsDrainageBoundary", {kBoundaryForm});
                ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
                EXPECT_NE(run.out.find("status: Warning: The configuration file " + file +
                                       " cannot be read: "),
                          std::string::npos)
                    << run.out;
                EXPECT_NE(run.out.find(" The configuration stored in the document is used."),
                          std::string::npos)
                    << run.out;
                EXPECT_EQ(OgrRows(c.outputs, "SELECT * FROM DrainageBoundary").size(), 20u);
            },
    };
}

// ---- The same chain into every kind of store ----

using Rows = std::vector<std::map<std::string, std::string>>;

// Drainage Area and then Drainage Boundary Characterization on the nine boxes, the store the
// vector target: the rows of the areas and of the outputs as another program reads them, and
// the decimals the store declares for its number fields (a shapefile's table keeps them).
struct ChainResult {
    bool ran = false;
    std::map<std::string, Rows> rows;
    std::map<std::string, std::map<std::string, int>> decimals;
};

const std::vector<std::string> kChainClasses = {"Areas", "DrainEAV", "DrainConn",
                                                "DrainageBoundary", "BndEWA"};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "MinElev: Real (8.3)" as ogrinfo prints a field: 3 for "minelev".
std::map<std::string, int> DeclaredDecimals(const std::string& dataSource, const std::string& layer)
{
    std::map<std::string, int> decimals;
    const std::regex real(R"(([^:]+): Real \(\d+\.(\d+)\))");
    std::istringstream text(OgrSummary(dataSource, layer).text);
    std::smatch match;
    for (std::string line; std::getline(text, line);)
        if (std::regex_match(line, match, real))
            decimals[Lower(match[1])] = std::stoi(match[2]);
    return decimals;
}

// The nine boxes, each with its number as NerinID; given by another program last first (their
// object ids, too, from 9 down to 1, which a server then keeps in that order).
void NineBoxesGiven(CaseContext& c, bool lastFirst)
{
    const fs::path dem = DemoCut(c, 900, 500);
    c.session.Add({dem.string()}, "DEM");
    const GridFrame frame = FrameOfGrid(dem);
    std::vector<std::string> features;
    auto areas = NineBoxes();
    if (lastFirst)
        std::reverse(areas.begin(), areas.end());
    for (const Area& area : areas)
        features.push_back(R"({"type": "Feature", "id": )" + std::to_string(area.id) +
                           R"(, "properties": {"NerinID": )" + std::to_string(area.id) +
                           R"(}, "geometry": )" + OutlineGeometry(frame, area.ring) + "}");
    c.store.Load("Areas", FeatureCollection(features), frame.epsg,
                 lastFirst ? std::vector<std::string>{"-preserve_fid"}
                           : std::vector<std::string>{});
    c.session.Add(c.store.AddArguments("Areas"), "Areas");
}

ChainResult AreaAndBoundaryChain(StoreKind kind, bool lastFirst)
{
    ChainResult result;
    UserSession session("qv-accept-chain");
    session.UseFrame(kDemoUtm);
    UserStore store(session.Folder(), kind, "hydro");
    if (!store.Available())
        return result;
    CaseContext c{session, store, store.OgrName()};
    session.NewDocument();
    NineBoxesGiven(c, lastFirst);
    if (testing::Test::HasFatalFailure())
        return result;
    session.TargetVectorsTo(store);
    const std::vector<Step> steps = {
        kLayerSetup,
        {"Dralith9.clsDrainageArea",
         {"form frmElevAreaVol: choose cboinputs(0)=Areas; choose cboinputs(1)=DEM; "
          "select optSliceIncrement; type txtSliceIncrement=2; press cmdOK"},
         "9 drainage area(s) successfully processed, 0 failed."},
        {"Dralith9.clsDrainageBoundary",
         {kBoundaryForm},
         "Drainage Boundary Characterization successfully completed!"}};
    for (const Step& step : steps) {
        RunStep(session, step);
        if (testing::Test::HasFatalFailure())
            return result;
    }
    for (const std::string& layer : kChainClasses) {
        // Feature classes go to the map's feature dataset "Layers": in a shapefile folder, its
        // subfolder, beside which the tables lie.
        std::string source = store.OgrName();
        if (kind == StoreKind::ShapefileFolder && OgrSummary(source + "/Layers", layer).exists)
            source += "/Layers";
        result.rows[layer] = OgrRows(source, "SELECT * FROM " + layer);
        result.decimals[layer] = DeclaredDecimals(source, layer);
    }
    result.ran = true;
    return result;
}

// A class's rows, each a text of its values by field: names cut to the ten characters a
// shapefile keeps (which makes none of these another's name), numbers to the decimals declared
// for the field, and of the shape its coordinates only (a store may keep a shape of one part as
// a single or a multi part).
std::multiset<std::string> Comparable(const Rows& rows, const std::map<std::string, int>& decimals)
{
    std::multiset<std::string> texts;
    for (const auto& row : rows) {
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : row) {
            const std::string field = name.substr(0, 10);
            std::ostringstream text;
            if (name == "wkt") {
                const std::string numbers =
                    std::regex_replace(std::regex_replace(value, std::regex("[A-Za-z]{2,}"), " "),
                                       std::regex("[^-0-9.eE]+"), " ");
                std::istringstream in(numbers);
                text << std::fixed << std::setprecision(6);
                for (double v = 0; in >> v;)
                    text << v << " ";
            } else if (const auto places = decimals.find(field);
                       places != decimals.end() && !value.empty()) {
                text << std::fixed << std::setprecision(places->second) << std::stod(value);
            } else {
                text << value;
            }
            values[field] = text.str();
        }
        std::string text;
        for (const auto& [field, value] : values)
            text += field + "=" + value + "; ";
        texts.insert(text);
    }
    return texts;
}

// Into a shapefile folder the chain gives the rows it gives into a GeoPackage: every field
// (SlcPerimeter too, under the name the shapefile keeps), IsPitted 0 where no pit was found.
TEST(Dralith9ChainAcceptance, AShapefileFolderGetsTheRowsAGeoPackageGets)
{
    const ChainResult package = AreaAndBoundaryChain(StoreKind::GeoPackage, false);
    ASSERT_TRUE(package.ran);
    const ChainResult shapes = AreaAndBoundaryChain(StoreKind::ShapefileFolder, false);
    ASSERT_TRUE(shapes.ran);
    for (const std::string& layer : kChainClasses) {
        SCOPED_TRACE(layer);
        const auto& decimals = shapes.decimals.at(layer);
        EXPECT_FALSE(package.rows.at(layer).empty());
        EXPECT_EQ(Comparable(shapes.rows.at(layer), decimals),
                  Comparable(package.rows.at(layer), decimals));
    }
    for (const auto& area : shapes.rows.at("Areas"))
        EXPECT_EQ(area.at("ispitted"), "0") << area.at("nerinid");
}

// Into PostGIS, where the areas lie in the order the program that gave them wrote them, the
// chain links the same areas in the same order and gives the same identifiers as into a
// GeoPackage.
TEST(Dralith9ChainAcceptance, APostgisSchemaGetsThePairsAndIdentifiersAGeoPackageGets)
{
    const ChainResult server = AreaAndBoundaryChain(StoreKind::PostGIS, true);
    if (!server.ran && !testing::Test::HasFailure()) {
        if (std::getenv("CI"))
            FAIL() << "QV_TEST_PG is not set; run the tests through scripts/with-test-database.sh";
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    }
    ASSERT_TRUE(server.ran);
    const ChainResult package = AreaAndBoundaryChain(StoreKind::GeoPackage, true);
    ASSERT_TRUE(package.ran);
    const auto links = [](const ChainResult& chain) {
        std::set<std::array<std::string, 3>> found;
        for (const auto& row : chain.rows.at("DrainConn"))
            found.insert({row.at("featureid"), row.at("featureid1"), row.at("featureid2")});
        return found;
    };
    EXPECT_EQ(links(server), links(package));
    EXPECT_EQ(links(package).size(), 20u);
    const auto boundaries = [](const ChainResult& chain) {
        std::set<std::pair<std::string, std::string>> found;
        for (const auto& row : chain.rows.at("DrainageBoundary"))
            found.insert(
                {row.at("nerinid"), Number(std::round(std::stod(row.at("minelev")) * 1e3))});
        return found;
    };
    EXPECT_EQ(boundaries(server), boundaries(package));
}

const std::vector<Case> kCases = {
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAGeoPackage", StoreKind::GeoPackage),
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAShapefileFolder", StoreKind::ShapefileFolder),
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAPostgisSchema", StoreKind::PostGIS),
    AreaOnTheGrid("DrainageAreaOnAGridAtTheDemoCornerWithAreasInAGeoPackage", StoreKind::GeoPackage,
                  kDemoUtm),
    BoundariesOnTheGrid("DrainageBoundariesOnAGridAtTheDemoCornerWithAreasInAGeoPackage", kDemoUtm),
    NineBoxesOnARim("DrainageBoundariesOnTheEastRimOfADemoCut", 1918, 0, 6),
    NineBoxesOnARim("DrainageBoundariesOnTheWestRimOfADemoCut", 0, 0, 4),
    NineBoxesOnARim("DrainageBoundariesOnTheNorthRimOfADemoCut", 900, 0, 2),
    NineBoxesOnARim("DrainageBoundariesOnTheSouthRimOfADemoCut", 0, 1194, 8),
    NineBoxesOnARim("DrainageBoundariesOnTheEastRimOfADemoCutMovedByWholeCells", 1918, 0, 6, 7, -3),
    StretchesApartOnTheEastRim(),
    BoundariesBesideANoDataColumn(),
    BoundariesOnAFlatAtMinus99(),
    ConnectivityBesideAnEastNoDataStrip(),
    AreaWhollyOnNoData(),
    NineBoxesOnTheGeographicDem(),
    EscBeforeTheCommit(2),
    EscBeforeTheCommit(10),
    WithoutTheFramework("Dralith9.clsLayerSetup"),
    WithoutTheFramework("Dralith9.clsDrainageBoundary"),
    WithoutTheFramework("Dralith9.clsDrainageConnectivity"),
    WithAnUnreadableConfiguration(
        "Dralith9.clsLayerSetup",
        {"form frmLayerSetup: select optGRID; press cmdOK", "msgbox: OK"}),
    WithAnUnreadableConfiguration("Dralith9.clsDrainageBoundary", {kBoundaryForm, "msgbox: OK"}),
    BoundariesOnTheStoredConfiguration(),
};

} // namespace

QV_ACCEPTANCE_TABLE(Dralith9Acceptance, kCases);
