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

Case FillAndCatchments(std::string name, StoreKind store, std::string waitsFor = {})
{
    return {
        .name = std::move(name),
        .store = store,
        .targetStore = store != StoreKind::GeoPackage,
        .waitsFor = std::move(waitsFor),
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
        // As many catchments, drainage lines and points as rows, the catchments covering the
        // grid.
        .values = {{"SELECT COUNT(*) FROM Catchment", kRows},
                   {"SELECT COUNT(*) FROM DrainagePoint", kRows},
                   {"SELECT SUM(OGR_GEOM_AREA) FROM Catchment",
                    kCols * kRows * UserSession::kCell * UserSession::kCell, 1e-3}},
    };
}

const std::vector<Case> kCases = {
    FillAndCatchments("FillAndCatchmentsIntoTheDefaultGeoPackage", StoreKind::GeoPackage),
    FillAndCatchments("FillAndCatchmentsIntoAShapefileFolder", StoreKind::ShapefileFolder),
    FillAndCatchments("FillAndCatchmentsIntoAPostgisSchema", StoreKind::PostGIS),
};

} // namespace

QV_ACCEPTANCE_TABLE(Stagerun9Acceptance, kCases);
