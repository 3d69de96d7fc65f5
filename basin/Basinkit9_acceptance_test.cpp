// The watershed parameters' setup tools as a user runs them: points written by ogr2ogr into the
// user's store, a DEM made by gdal_translate, a document made by plotvane, the shipped plugin
// folder and configuration, the dialogs answered on the command line, the outputs read back by
// ogrinfo.
#include "platform/testkit/acceptance/CaseTable.h"

#include <filesystem>
#include <set>

namespace
{

using namespace platform::testkit::acceptance;

Case Points3D(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .prepare =
            [](CaseContext& c) {
                // The unit's DEM in its folder of the data path, the unit's polygon over it.
                const auto dem = EastwardPlane(c.session, "dem", 40, 30);
                std::filesystem::create_directories(c.session / "data" / "UNIT1");
                std::filesystem::copy_file(dem, c.session / "data" / "UNIT1" / "DEM.tif");
                c.store.Load("Units", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"NAME": "UNIT1"}, "geometry": {"type": "Polygon",
  "coordinates": [[[500000, 4399100], [501200, 4399100], [501200, 4400000], [500000, 4400000],
  [500000, 4399100]]]}}]})",
                             UserSession::kEpsg);
                c.session.Add(c.store.AddArguments("Units"), "Units");
                // The data path named in the configuration, merged as a user merges one.
                const auto settings = c.session.Write(
                    "datapath.xml",
                    "<?xml version=\"1.0\" "
                    "encoding=\"UTF-8\"?>\n<NerinConfig><ProgParams><QvFunctions>"
                    "<QvFunction TagName=\"GlobalPointDelineation\" "
                    "Name=\"GlobalPointDelineation\">"
                    "<DataPath>" +
                        (c.session / "data").string() +
                        "/</DataPath></QvFunction></QvFunctions></ProgParams></NerinConfig>\n");
                const auto merged = c.session.Run("Toolgrove9.QvMergeConfigXML",
                                                  {"file: " + settings.string(), "msgbox: OK"});
                ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
                c.store.Load("Points", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "p1", "NerinID": 1}, "geometry": {"type": "Point",
  "coordinates": [500075, 4399535]}},
 {"type": "Feature", "properties": {"Name": "p2", "NerinID": 2}, "geometry": {"type": "Point",
  "coordinates": [500915, 4399535]}}]})",
                             UserSession::kEpsg);
                c.session.Add(c.store.AddArguments("Points"), "Points");
            },
        .steps = {{"Basinkit9.WSHPreproZPoint",
                   {"form frmInputs: choose CboInputs(0)=Points; choose CboInputs(1)=Units; "
                    "press cmdOK"},
                   "Preprocess 3D Points successfully completed!"}},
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
