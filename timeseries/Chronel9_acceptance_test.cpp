// The time-series manager as a user runs it: areas and a time-series table written by ogr2ogr
// into the user's GeoPackage, added to a document made by plotvane, the dialogs answered on the
// command line.
#include "platform/testkit/acceptance/CaseTable.h"

#include <fstream>
#include <iterator>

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
    {
        // The display shows the first step of the first type when it opens: the key of the map,
        // which the document keeps, is headed by that step from this first drawing.
        .name = "DisplayHeadsTheKeyWithTheFirstStepFromTheFirstDrawing",
        .frame = kDemoUtm,
        .readStore = true,
        .prepare =
            [](CaseContext& c) {
                const GridFrame& at = c.session.Frame();
                c.store.Load(
                    "Areas",
                    FeatureCollection({Feature(R"("NERINID": 1)", BoxGeometry(at, 0, 0, 10, 9)),
                                       Feature(R"("NERINID": 2)", BoxGeometry(at, 10, 0, 20, 9))}),
                    at.epsg);
                const auto value = [](int id, const char* step, double v) {
                    return Feature(R"("FEATUREID": )" + std::to_string(id) +
                                       R"(, "TSTYPEID": 3, "TSDATETIME": ")" + step +
                                       R"(", "TSVALUE": )" + std::to_string(v),
                                   "null");
                };
                c.store.Load(
                    "TIMESERIES",
                    FeatureCollection({value(1, "2020-02-01", 4.5), value(1, "2020-01-01", 10.25),
                                       value(2, "2020-01-01", 2.5), value(2, "2020-02-01", 7)}),
                    at.epsg, {"-nlt", "NONE", "-oo", "DATE_AS_STRING=YES"});
                c.store.Load(
                    "TSTYPEINFO",
                    FeatureCollection({Feature(R"("TSTYPEID": 3, "VARIABLE": "Rain")", "null")}),
                    at.epsg, {"-nlt", "NONE"});
                c.session.Add(c.store.AddArguments("Areas"), "Areas");
                c.session.Add(c.store.AddArguments("TIMESERIES"), "TIMESERIES");
                // The store is the library's time-series location, as the user sets it.
                const auto set = c.session.Run(
                    "Toolgrove9.SetTargetLocations",
                    {"form frmHostList: choose lstItems=NerinConfig; press cmdOK",
                     "form frmBrowseLocation: type txtTimeSeriesLocation=" + c.store.Workspace() +
                         "; press cmdOK"});
                ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
            },
        .steps = {{"Chronel9.TSDisplay",
                   {"form frmInputs: choose CboInputs(0)=Areas; choose CboInputs(1)=TIMESERIES; "
                    "press cmdOK"}}},
        .check =
            [](CaseContext& c) {
                std::ifstream file(c.session.Document(), std::ios::binary);
                const std::string document((std::istreambuf_iterator<char>(file)), {});
                EXPECT_NE(document.find("Data: Rain TimeStep:2020-01-01"), std::string::npos)
                    << document;
            },
    },
    TransferIdOnTheFrame("TransferIdOfAnIntersectionAtARoundCorner", kRoundUtm),
    TransferIdOnTheFrame("TransferIdOfAnIntersectionAtTheDemoCorner", kDemoUtm),
    TransferIdOnTheFrame("TransferIdOfAnIntersectionOnGeographicAreas", kGeographic),
};

} // namespace

QV_ACCEPTANCE_TABLE(Chronel9Acceptance, kCases);
