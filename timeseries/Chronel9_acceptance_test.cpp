// The time-series manager as a user runs it: areas and a time-series table written by ogr2ogr
// into the user's GeoPackage, added to a document made by plotvane, the dialogs answered on the
// command line.
#include "platform/testkit/acceptance/CaseTable.h"

namespace
{

using namespace platform::testkit::acceptance;

// Transfer ID on a frame's cells (the round corner, the demo DEM's corner, geographic degrees):
// areas 5 (columns 0 to 20) and 9 (columns 10 to 30) of the same rows, and their intersection as
// the user made it (columns 10 to 20), all in the user's GeoPackage. The piece gets both keys and
// half of each area.
Case TransferIdOnTheFrame(std::string name, GridFrame frame)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                const GridFrame& at = c.session.Frame();
                const auto load = [&](const std::string& layer, const std::string& properties,
                                      double col0, double col1) {
                    c.store.Load(layer,
                                 FeatureCollection(
                                     {Feature(properties, BoxGeometry(at, col0, 7, col1, 27))}),
                                 at.epsg);
                    c.session.Add(c.store.AddArguments(layer), layer);
                };
                load("Areas", R"("NerinID": 5)", 0, 20);
                load("Basins", R"("NerinID": 9)", 10, 30);
                load("Pieces", R"("Part": 1)", 10, 20);
            },
        .steps = {{"Chronel9.TSIdTrans",
                   {"form frmInputs: choose CboInputs(0)=Areas; choose CboInputs(1)=Basins; "
                    "choose CboInputs(2)=Pieces; press cmdOK"}}},
        .classes = {{"Pieces", "Polygon", 1, kFrameEpsg, {{"KEYFROM", "Real"}, {"PCTTO", "Real"}}}},
        .values = {{"SELECT KEYFROM FROM Pieces", 5},
                   {"SELECT KEYTO FROM Pieces", 9},
                   {"SELECT PCTFROM FROM Pieces", 0.5, 1e-9},
                   {"SELECT PCTTO FROM Pieces", 0.5, 1e-9}},
    };
}

const std::vector<Case> kCases = {
    {
        // The time-series table is a non-spatial table of the GeoPackage: `plotvane add` puts
        // it in the map's stand-alone tables, where Transfer ID finds it.
        .name = "TransferIdFindsATimeSeriesTableOfTheGeoPackage",
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                c.store.Load("Areas", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"NerinID": 5}, "geometry": {"type": "Polygon",
  "coordinates": [[[500000, 4399300], [500600, 4399300], [500600, 4399900], [500000, 4399900],
  [500000, 4399300]]]}}]})",
                             UserSession::kEpsg);
                c.store.Load("TimeSeries", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"FeatureID": 5, "TSTime": "2020-01-01", "TSValue": 1.5},
  "geometry": null}]})",
                             UserSession::kEpsg);
                c.session.Add(c.store.AddArguments("Areas"), "Areas");
                c.session.Add(c.store.AddArguments("TimeSeries"), "TimeSeries");
            },
        .check =
            [](CaseContext& c) {
                const auto shown = c.session.Plotvane({"show", c.session.Document().string()});
                EXPECT_NE(shown.out.find("TimeSeries"), std::string::npos) << shown.out;
                const auto run = c.session.Run("Chronel9.TSIdTrans", {});
                EXPECT_EQ(run.out.find("has no entry"), std::string::npos) << run.out;
            },
    },
    TransferIdOnTheFrame("TransferIdOfAnIntersectionAtARoundCorner", kRoundUtm),
    TransferIdOnTheFrame("TransferIdOfAnIntersectionAtTheDemoCorner", kDemoUtm),
    TransferIdOnTheFrame("TransferIdOfAnIntersectionOnGeographicAreas", kGeographic),
};

} // namespace

QV_ACCEPTANCE_TABLE(Chronel9Acceptance, kCases);
