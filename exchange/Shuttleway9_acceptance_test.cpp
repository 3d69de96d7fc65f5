// The exchange as a user runs it: classes written by ogr2ogr into the user's GeoPackage, a
// document made by plotvane, the shipped plugin folder and configuration, the workspace dialog
// answered on the command line, the target read back by ogrinfo.
#include "platform/testkit/acceptance/CaseTable.h"

namespace
{

using namespace platform::testkit::acceptance;

const std::vector<Case> kCases = {
    {
        // The shipped configuration names no layers to exchange (TrnLayers): the export says
        // so, fails, and creates no target.
        .name = "ExportWithTheShippedConfigurationRefusesAndLeavesNoTarget",
        .prepare =
            [](CaseContext& c) {
                c.store.Load("Lines", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"NerinID": 1}, "geometry": {"type": "LineString",
  "coordinates": [[500100, 4399500], [500400, 4399500]]}}]})",
                             UserSession::kEpsg);
                c.session.Add(c.store.AddArguments("Lines"), "Lines");
            },
        .check =
            [](CaseContext& c) {
                const auto target = c.session / "exported.gpkg";
                const auto run = c.session.Run(
                    "Shuttleway9.QvSWYDoExport",
                    {"form frmBrowseLocation: type txtSourceWks=" + c.store.Workspace() +
                     "; type txtTargetWks=" + target.string() + "; press cmdOK"});
                EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
                EXPECT_NE(run.out.find("The function FCExport has no TrnLayers element."),
                          std::string::npos)
                    << run.out;
                EXPECT_EQ(run.err, "plotvane: error: The exchange parameters could not be read.\n");
                EXPECT_FALSE(std::filesystem::exists(target));
            },
    },
};

} // namespace

QV_ACCEPTANCE_TABLE(Shuttleway9Acceptance, kCases);
