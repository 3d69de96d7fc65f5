// The terrain morphology as a user runs it: a DEM made by gdal_translate and a drainage area
// written by ogr2ogr into the user's store, both added to a document made by plotvane, the
// dialogs answered on the command line, the elevation-area-volume rows read back by ogr2ogr.
#include "platform/testkit/acceptance/CaseTable.h"

#include <cmath>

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

const std::vector<Case> kCases = {
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAGeoPackage", StoreKind::GeoPackage),
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAShapefileFolder", StoreKind::ShapefileFolder),
    AreaOnTheGrid("DrainageAreaOnAGridWithAreasInAPostgisSchema", StoreKind::PostGIS),
    AreaOnTheGrid("DrainageAreaOnAGridAtTheDemoCornerWithAreasInAGeoPackage", StoreKind::GeoPackage,
                  kDemoUtm),
};

} // namespace

QV_ACCEPTANCE_TABLE(Dralith9Acceptance, kCases);
