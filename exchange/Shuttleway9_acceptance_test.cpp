// The exchange as a user runs it: classes written by ogr2ogr into the user's GeoPackage, a
// document made by plotvane, the shipped plugin folder and configuration, the workspace dialog
// answered on the command line, the target read back by ogrinfo.
#include "platform/testkit/acceptance/CaseTable.h"

#include <iomanip>
#include <map>
#include <regex>
#include <sstream>

namespace
{

using namespace platform::testkit::acceptance;

// Three lines with their identifiers and names, drawn by another program.
const std::string kLines = R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"NerinID": 11, "Name": "a"}, "geometry": {"type":
  "LineString", "coordinates": [[500100, 4399500], [500400, 4399500]]}},
 {"type": "Feature", "properties": {"NerinID": 12, "Name": "b"}, "geometry": {"type":
  "LineString", "coordinates": [[500400, 4399500], [500700, 4399400]]}},
 {"type": "Feature", "properties": {"NerinID": 13, "Name": "c"}, "geometry": {"type":
  "LineString", "coordinates": [[500400, 4399800], [500400, 4399500]]}}]})";

// The layers the user exchanges, merged into the shipped configuration with Load/Merge Config
// XML: the lines both ways, their identifiers carried over, the identifiers cross-referenced.
// It names no locations: the workspace dialog gives them.
const std::string kExchangeConfiguration = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<NerinConfig>
  <ProgParams>
    <QvFunctions>
      <QvFunction TagName="FCExport" Name="FCExport">
        <RemoveRecs>0</RemoveRecs><CopyUniqueID>1</CopyUniqueID><Add2Map>0</Add2Map>
        <TrnLayers><TrnLayer FromLayer="Lines" ToLayer="Lines"/></TrnLayers>
      </QvFunction>
      <QvFunction TagName="FCImport" Name="FCImport">
        <RemoveRecs>0</RemoveRecs><CopyUniqueID>1</CopyUniqueID><Add2Map>0</Add2Map>
        <TrnLayers><TrnLayer FromLayer="Lines" ToLayer="Lines"/></TrnLayers>
      </QvFunction>
      <QvFunction TagName="UniqueIDXRef" Name="UniqueIDXRef">
        <Workspace/><QvLayers><QvLayer TagName="Lines" Name="Lines"/></QvLayers>
      </QvFunction>
    </QvFunctions>
  </ProgParams>
</NerinConfig>
)xml";

// The rows of a class by name as ogr2ogr reads them: the shape and the identifier.
std::map<std::string, std::pair<std::string, std::string>> LinesByName(const std::string& source)
{
    std::map<std::string, std::pair<std::string, std::string>> lines;
    for (auto& row : OgrRows(source, "SELECT * FROM Lines"))
        lines[row["name"]] = {row["wkt"], row["nerinid"]};
    return lines;
}

// The three lines on a frame's cells (columns and rows from its south-west corner), for frames
// whose corners no short decimal writes.
std::string FrameLines(const GridFrame& frame)
{
    const auto line = [&](double col0, double row0, double col1, double row1) {
        return LineGeometry(frame, col0, row0, col1, row1);
    };
    return FeatureCollection({Feature(R"("NerinID": 11, "Name": "a")", line(3, 13, 13, 13)),
                              Feature(R"("NerinID": 12, "Name": "b")", line(13, 13, 23, 10)),
                              Feature(R"("NerinID": 13, "Name": "c")", line(13, 23, 13, 13))});
}

// The user's layers exported into a new GeoPackage and imported from it into another:
// each leg is a class of its own that ogr2ogr reads with the source's rows, shapes (to the last
// digit ogr2ogr writes), identifiers and coordinate system.
Case ExportAndImportRoundTrip(std::string name, GridFrame frame)
{
    return {
        .name = std::move(name),
        .frame = frame,
        .prepare =
            [](CaseContext& c) {
                const GridFrame& at = c.session.Frame();
                c.store.Load("Lines", at.x0 == kRoundUtm.x0 ? kLines : FrameLines(at), at.epsg);
                c.session.Add(c.store.AddArguments("Lines"), "Lines");
                const auto path = c.session.Write("exchange.xml", kExchangeConfiguration);
                const auto merged = c.session.Run("Toolgrove9.QvMergeConfigXML",
                                                  {"file: " + path.string(), "msgbox: OK"});
                ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
            },
        .check =
            [](CaseContext& c) {
                const auto exported = c.session / "exported.gpkg";
                const auto imported = c.session / "imported.gpkg";
                const auto exchange = [&](const std::string& command, const std::string& from,
                                          const std::string& to, const std::string& says) {
                    const auto run = c.session.Run(
                        command, {"form frmBrowseLocation: type txtSourceWks=" + from +
                                      "; type txtTargetWks=" + to + "; press cmdOK",
                                  "msgbox: OK"});
                    ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.out << run.err;
                    EXPECT_NE(run.out.find(says), std::string::npos) << run.out;
                };
                exchange("Shuttleway9.QvSWYDoExport", c.store.Workspace(), exported.string(),
                         "Export GeoDataset operation successfully completed.");
                exchange("Shuttleway9.QvSWYDoImport", exported.string(), imported.string(),
                         "Import GeoDataset operation successfully completed.");
                if (testing::Test::HasFatalFailure())
                    return;
                // The system's line classes hold polylines: each line becomes one of one part.
                auto source = LinesByName(c.store.OgrName());
                ASSERT_EQ(source.size(), 3u);
                for (auto& [name, line] : source)
                    line.first =
                        std::regex_replace(line.first, std::regex(R"(^LINESTRING \((.*)\)$)"),
                                           "MULTILINESTRING (($1))");
                for (const auto& leg : {exported, imported}) {
                    SCOPED_TRACE(leg.string());
                    const auto summary = OgrSummary(leg.string(), "Lines");
                    ASSERT_TRUE(summary.exists) << summary.text;
                    EXPECT_EQ(summary.features, 3) << summary.text;
                    EXPECT_EQ(summary.epsg, c.session.Frame().epsg) << summary.text;
                    EXPECT_EQ(summary.geometry, "Multi Line String") << summary.text;
                    EXPECT_EQ(LinesByName(leg.string()), source);
                }
            },
    };
}

// The export's closing box answered Yes, a button it lacks: each step of the export is kept for
// good by then, so the run is done, warns naming the answer that did not fit, and the target
// holds the lines.
Case ExportWhoseClosingBoxIsAnsweredYes()
{
    Case row =
        ExportAndImportRoundTrip("ExportWhoseClosingBoxIsAnsweredYesIsKeptWithAWarning", kDemoUtm);
    row.check = [](CaseContext& c) {
        const auto exported = c.session / "exported.gpkg";
        const auto run =
            c.session.Run("Shuttleway9.QvSWYDoExport",
                          {"form frmBrowseLocation: type txtSourceWks=" + c.store.Workspace() +
                               "; type txtTargetWks=" + exported.string() + "; press cmdOK",
                           "msgbox: Yes"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "plotvane: warning: The message box \"Export GeoDataset operation "
                           "successfully completed.\" has no button Yes (it offers OK).\n");
        const auto summary = OgrSummary(exported.string(), "Lines");
        EXPECT_EQ(summary.features, 3) << summary.text;
        EXPECT_EQ(LinesByName(exported.string()).size(), 3u);
    };
    return row;
}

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
                // The run's last line names the cause the message box told, not the summary
                // alone.
                EXPECT_EQ(run.err, "plotvane: error: The exchange parameters could not be read. "
                                   "(GetIEParams: 5, The function FCExport has no TrnLayers "
                                   "element.)\n");
                EXPECT_FALSE(std::filesystem::exists(target));
            },
    },
    ExportAndImportRoundTrip("ExportAndImportOfTheUsersLayersRoundTrip", kRoundUtm),
    ExportAndImportRoundTrip("ExportAndImportRoundTripAtTheDemoCorner", kDemoUtm),
    ExportAndImportRoundTrip("ExportAndImportRoundTripOnGeographicCoordinates", kGeographic),
    ExportWhoseClosingBoxIsAnsweredYes(),
};

} // namespace

QV_ACCEPTANCE_TABLE(Shuttleway9Acceptance, kCases);
