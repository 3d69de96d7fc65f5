// The watershed parameters' setup tools as a user runs them: points written by ogr2ogr into the
// user's store, a DEM made by gdal_translate, a document made by plotvane, the shipped plugin
// folder and configuration, the dialogs answered on the command line, the outputs read back by
// ogrinfo.
#include "platform/testkit/acceptance/CaseTable.h"

#include <set>

namespace
{

using namespace platform::testkit::acceptance;

Case Points3D(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .waitsFor = "the shipped configuration creates what the commands write (Point3D with Z)",
        .prepare =
            [](CaseContext& c) {
                c.session.Add({EastwardPlane(c.session, "dem", 40, 30).string()}, "DEM");
                c.store.Load("Points", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "p1", "NerinID": 1}, "geometry": {"type": "Point",
  "coordinates": [500075, 4399535]}},
 {"type": "Feature", "properties": {"Name": "p2", "NerinID": 2}, "geometry": {"type": "Point",
  "coordinates": [500915, 4399535]}}]})",
                             UserSession::kEpsg);
                c.session.Add(c.store.AddArguments("Points"), "Points");
            },
        .steps = {{"Basinkit9.WSHPreproZPoint",
                   {"form frmInputs: choose CboInputs(0)=Points; choose CboInputs(1)=DEM; press "
                    "cmdOK"}}},
        .classes = {{"Point3D", "3D Point", 2}},
        // Each point takes the plane's height at its cell, 120 - 0.5 x column, as Z.
        .check =
            [](CaseContext& c) {
                std::set<std::string> shapes;
                for (const auto& row : OgrRows(c.outputs, "SELECT * FROM Point3D"))
                    shapes.insert(row.at("wkt"));
                EXPECT_EQ(shapes, (std::set<std::string>{"POINT Z (500075 4399535 119)",
                                                         "POINT Z (500915 4399535 105)"}));
            },
    };
}

const std::vector<Case> kCases = {
    Points3D("Points3DPreproFromAGeoPackage", StoreKind::GeoPackage),
    Points3D("Points3DPreproFromAPostgisSchema", StoreKind::PostGIS),
};

} // namespace

QV_ACCEPTANCE_TABLE(Basinkit9Acceptance, kCases);
