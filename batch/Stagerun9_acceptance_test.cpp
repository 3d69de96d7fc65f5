// The batch terrain preprocessing as a user runs it: a DEM made by gdal_translate in a document
// made by plotvane, the shipped plugin folder and configuration, the batch form answered on the
// command line, the grids and classes read back by gdalinfo and ogrinfo.
#include "platform/testkit/acceptance/CaseTable.h"

namespace
{

using namespace platform::testkit::acceptance;

// The plane of 40 x 30 cells that falls to the east: one stream, catchment and drainage point a
// row once 10 cells drain through.
constexpr int kCols = 40, kRows = 30;

Case FillAndCatchments(std::string name, StoreKind store, GridFrame frame = kRoundUtm)
{
    // As many catchments, drainage lines and points as rows, the catchments covering the grid.
    // (OGR SQL's SUM misreads numbers written with an exponent, as areas in square degrees are:
    // there each catchment's area is read on its own.)
    std::vector<ValueCheck> values = {{"SELECT COUNT(*) FROM Catchment", kRows},
                                      {"SELECT COUNT(*) FROM DrainagePoint", kRows}};
    if (frame.cell >= 1)
        values.push_back({"SELECT SUM(OGR_GEOM_AREA) FROM Catchment",
                          kCols * kRows * frame.cell * frame.cell, 1e-3});
    return {
        .name = std::move(name),
        .store = store,
        .frame = frame,
        .targetStore = store != StoreKind::GeoPackage,
        .prepare =
            [](CaseContext& c) {
                c.session.Add({EastwardPlane(c.session, "dem", kCols, kRows).string()}, "DEM");
            },
        .steps = {{"Stagerun9.clsOption5",
                   {"form frmOption5: choose cboInputs(0)=DEM; press cmdOK"},
                   "Batch Terrain Preprocessing completed successfully!"}},
        // A shapefile has no multi-part types of its own.
        .classes = {{"Catchment", store == StoreKind::ShapefileFolder ? "Polygon" : "Multi Polygon",
                     -1},
                    {"DrainageLine",
                     store == StoreKind::ShapefileFolder ? "Line String" : "Multi Line String", -1},
                    {"DrainagePoint", "Point", -1}},
        .grids = {{"Layers/NerinDEM.tif", "dem.tif", 100.5, 120.0},
                  {"Layers/FlowDirGrid.tif", "dem.tif", 1.0},
                  {"Layers/FlowAccGrid.tif", "dem.tif", 0.0, kCols - 1.0, (kCols - 1) / 2.0}},
        .values = values,
        // Each catchment is its row of cells.
        .check =
            [frame](CaseContext& c) {
                const auto areas =
                    OgrRows(c.outputs, "SELECT OGR_GEOM_AREA AS area FROM Catchment");
                ASSERT_EQ(areas.size(), std::size_t(kRows));
                for (const auto& row : areas)
                    EXPECT_NEAR(std::stod(row.at("area")), kCols * frame.cell * frame.cell,
                                1e-6 * kCols * frame.cell * frame.cell);
            },
    };
}

// The batch on a cut of the real DEM as it comes (geographic, its corner on no round number) or
// warped to UTM: every grid on the DEM's cells and in its system, every catchment numbered and
// valid as GEOS reads it.
Case FillAndCatchmentsOnARealDem(std::string name, GridFrame frame, double utmCell)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare =
            [utmCell](CaseContext& c) {
                c.session.Add({c.session.RealDem("dem", 1210, 560, 160, 120, utmCell).string()},
                              "DEM");
            },
        .steps = {{"Stagerun9.clsOption5",
                   {"form frmOption5: choose cboInputs(0)=DEM; press cmdOK"},
                   "Batch Terrain Preprocessing completed successfully!"}},
        .classes = {{"Catchment", "Multi Polygon"},
                    {"DrainageLine", "Multi Line String"},
                    {"DrainagePoint", "Point"}},
        .grids = {{"Layers/NerinDEM.tif", "dem.tif"},
                  {"Layers/FlowDirGrid.tif", "dem.tif"},
                  {"Layers/FlowAccGrid.tif", "dem.tif", 0.0}},
        .values = {{"SELECT COUNT(*) FROM Catchment WHERE NerinID IS NULL", 0}},
        .check =
            [](CaseContext& c) {
                ExpectValidShapes(c.outputs, "Catchment");
                // As many drainage points as catchments: one outlet each.
                EXPECT_EQ(OgrNumber(c.outputs, "SELECT COUNT(*) FROM DrainagePoint"),
                          OgrNumber(c.outputs, "SELECT COUNT(*) FROM Catchment"));
            },
    };
}

// The batch's OK-only closing box answered Yes: every step is in place for good by then, so
// the run cannot end with nothing changed; it is done, warns naming the answer that did not
// fit, and saves the document with the chain's layers.
Case FillAndCatchmentsWhoseClosingBoxIsAnsweredYes()
{
    Case row = FillAndCatchmentsOnARealDem(
        "FillAndCatchmentsWhoseClosingBoxIsAnsweredYesAreKeptWithAWarning", kGeographic, 0);
    row.steps[0].answers.push_back("msgbox: Yes");
    row.steps[0].says = "plotvane: warning: The message box \"Batch Terrain Preprocessing "
                        "completed successfully!\" has no button Yes (it offers OK).\n";
    row.check = [kept = row.check](CaseContext& c) {
        kept(c);
        const auto shown = c.session.Plotvane({"show", c.session.Document().string()});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_NE(shown.out.find("feature layer Catchment: GeoPackage"), std::string::npos)
            << shown.out;
    };
    return row;
}

const std::vector<Case> kCases = {
    FillAndCatchments("FillAndCatchmentsIntoTheDefaultGeoPackage", StoreKind::GeoPackage),
    FillAndCatchments("FillAndCatchmentsIntoAShapefileFolder", StoreKind::ShapefileFolder),
    FillAndCatchments("FillAndCatchmentsIntoAPostgisSchema", StoreKind::PostGIS),
    FillAndCatchments("FillAndCatchmentsAtTheDemoCornerIntoAShapefileFolder",
                      StoreKind::ShapefileFolder, kDemoUtm),
    FillAndCatchments("FillAndCatchmentsOnGeographicCellsIntoTheDefaultGeoPackage",
                      StoreKind::GeoPackage, kGeographic),
    FillAndCatchmentsOnARealDem("FillAndCatchmentsOnARealGeographicDem", kGeographic, 0),
    FillAndCatchmentsOnARealDem("FillAndCatchmentsOnARealDemWarpedToUtm", kDemoUtm, 90),
    FillAndCatchmentsWhoseClosingBoxIsAnsweredYes(),
};

} // namespace

QV_ACCEPTANCE_TABLE(Stagerun9Acceptance, kCases);
