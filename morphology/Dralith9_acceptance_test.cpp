// The terrain morphology as a user runs it: a DEM made by gdal_translate and a drainage area
// written by ogr2ogr into the user's store, both added to a document made by plotvane, the
// dialogs answered on the command line, the elevation-area-volume rows read back by ogr2ogr.
#include "platform/testkit/acceptance/CaseTable.h"

#include <cmath>
#include <set>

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

const std::vector<Case> kCases = {
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAGeoPackage", StoreKind::GeoPackage),
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAShapefileFolder", StoreKind::ShapefileFolder),
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAPostgisSchema", StoreKind::PostGIS),
    AreaOnTheGrid("DrainageAreaOnAGridAtTheDemoCornerWithAreasInAGeoPackage", StoreKind::GeoPackage,
                  kDemoUtm),
    BoundariesOnTheGrid("DrainageBoundariesOnAGridAtTheDemoCornerWithAreasInAGeoPackage", kDemoUtm),
};

} // namespace

QV_ACCEPTANCE_TABLE(Dralith9Acceptance, kCases);
