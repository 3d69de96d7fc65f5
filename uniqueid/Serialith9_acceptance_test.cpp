// The identifier generator as a user meets it: Assign UniqueID of the utility menu numbering the
// user's own lines, written by ogr2ogr into a GeoPackage, a shapefile folder or a PostGIS
// schema, through the shipped plugin folder; the numbers read back by ogr2ogr.
#include "platform/testkit/acceptance/CaseTable.h"

#include <iomanip>
#include <sstream>

namespace
{

using namespace platform::testkit::acceptance;

Case NumberedLines(std::string name, StoreKind store)
{
    return {
        .name = std::move(name),
        .store = store,
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                c.store.Load("Lines", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "a"}, "geometry": {"type": "LineString",
  "coordinates": [[500100, 4399500], [500400, 4399500]]}},
 {"type": "Feature", "properties": {"Name": "b"}, "geometry": {"type": "LineString",
  "coordinates": [[500400, 4399500], [500700, 4399400]]}},
 {"type": "Feature", "properties": {"Name": "c"}, "geometry": {"type": "LineString",
  "coordinates": [[500400, 4399800], [500400, 4399500]]}}]})",
                             UserSession::kEpsg);
                c.session.Add(c.store.AddArguments("Lines"), "Lines");
            },
        // The store's first numbers: its identifier tables are made by the run.
        .steps = {{"Toolgrove9.clsAssignNerinID",
                   {"form frmAssignNerinID: type txtNerinID=UniqueID; tick lboLayers=Lines; "
                    "press cmdOK"},
                   "The UniqueIDs ranged from 1 to 3."}},
        .classes = {{"Lines", "Line String", 3}},
        .values = {{"SELECT COUNT(DISTINCT UniqueID) FROM Lines", 3},
                   {"SELECT COUNT(*) FROM Lines WHERE UniqueID IS NULL", 0}},
    };
}

// The same three lines where a row's frame puts them (the demo DEM's corner, geographic
// degrees): the store keeps their system, and they are numbered as anywhere.
Case NumberedLinesOnTheFrame(std::string name, StoreKind store, GridFrame frame)
{
    Case row = NumberedLines(std::move(name), store);
    row.frame = frame;
    row.prepare = [](CaseContext& c) {
        const GridFrame& at = c.session.Frame();
        c.store.Load(
            "Lines",
            FeatureCollection({Feature(R"("Name": "a")", LineGeometry(at, 3, 13, 13, 13)),
                               Feature(R"("Name": "b")", LineGeometry(at, 13, 13, 23, 10)),
                               Feature(R"("Name": "c")", LineGeometry(at, 13, 23, 13, 13))}),
            at.epsg);
        c.session.Add(c.store.AddArguments("Lines"), "Lines");
    };
    row.classes = {{"Lines", "Line String", 3, kFrameEpsg}};
    return row;
}

const std::vector<Case> kCases = {
    NumberedLines("UniqueIDsOfLinesInAGeoPackage", StoreKind::GeoPackage),
    NumberedLines("UniqueIDsOfLinesInAShapefileFolder", StoreKind::ShapefileFolder),
    NumberedLines("UniqueIDsOfLinesInAPostgisSchema", StoreKind::PostGIS),
    NumberedLinesOnTheFrame("UniqueIDsOfLinesAtTheDemoCornerInAShapefileFolder",
                            StoreKind::ShapefileFolder, kDemoUtm),
    NumberedLinesOnTheFrame("UniqueIDsOfLinesOnGeographicCoordinatesInAGeoPackage",
                            StoreKind::GeoPackage, kGeographic),
    NumberedLinesOnTheFrame("UniqueIDsOfLinesOnGeographicCoordinatesInAPostgisSchema",
                            StoreKind::PostGIS, kGeographic),
};

} // namespace

QV_ACCEPTANCE_TABLE(Serialith9Acceptance, kCases);
