// The time-series manager as a user runs it: areas and a time-series table written by ogr2ogr
// into the user's GeoPackage, added to a document made by plotvane, the dialogs answered on the
// command line.
#include "platform/testkit/acceptance/CaseTable.h"

namespace
{

using namespace platform::testkit::acceptance;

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
};

} // namespace

QV_ACCEPTANCE_TABLE(Chronel9Acceptance, kCases);
