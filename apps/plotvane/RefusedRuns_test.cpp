// Every command and tool the shipped deliverables list, run by plotvane from the build's plugin
// folder and shipped configuration in a setup where it must refuse (an empty document, a
// document never saved, the page layout shown, a dialog cancelled, an input it cannot use): the
// run exits 1, its last line says "plotvane: error: ..." for a refusal or a failure and
// "plotvane: cancelled: ..." only for the user's cancel, and no file of the document's folder is
// made, changed or removed, although --save was asked for.
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/FolderSnapshot.h"
#include "platform/testkit/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using platform::testkit::ChildOptions;
using platform::testkit::ChildProcess;
using platform::testkit::ChildResult;
using platform::testkit::SnapshotOf;

/// Where the run starts from.
enum class Start {
    Empty,     ///< a saved document without layers
    Unsaved,   ///< a document never saved (no --document)
    Layout,    ///< a saved document without layers, its page layout shown
    Elevation, ///< a saved document with an elevation grid DEM (integer metres)
    Points,    ///< a saved document with the point layer Points in the polygon layer Units
    Workbook,  ///< a saved document whose regression settings name the workbook fields only
    Features,  ///< a saved document with the grid DEM and the GeoPackage classes DrainagePoint
               ///< and Catchment
    Guarded    ///< Features, the GeoPackage refusing to delete rows of its classes (a trigger)
};

struct Case {
    std::string progId;
    Start start;
    /// What the run is given before "run PROGID", after the document options: answers, clicks.
    std::vector<std::string> arguments;
    /// The last line on standard error.
    std::string line;
    /// A tool is clicked once at the display's middle after it became the current tool.
    bool click = false;
    /// What sets a further row of the same command apart ("" for its first row).
    std::string variant = "";

    std::string Name() const { return variant.empty() ? progId : progId + " " + variant; }
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.Name(); }
};

std::string Error(const std::string& text) { return "plotvane: error: " + text; }
std::string Cancelled(const std::string& text) { return "plotvane: cancelled: " + text; }
const std::string kNotSaved = Error("Please save the Plotvane document before continuing.");
const std::string kLayout = Error("Quellith will not run in Layout View. Please switch back to "
                                  "Map View and try again!");
const std::string kBlankDataPath =
    Error("The global raster data path (DataPath of GlobalPointDelineation) is blank.");
/// The framework's layer dialog cancelled: named by the title it bore.
std::string DialogCancelled(const std::string& title)
{
    return Cancelled("The dialog \"" + title + "\" was cancelled.");
}
const std::string kUserCancel = Cancelled("Operation cancelled by the user!");
std::vector<std::string> Answer(const std::string& line) { return {"--answer", line}; }
std::vector<std::string> CancelForm(const std::string& form)
{
    return Answer("form " + form + ": press cmdCancel");
}

std::string NotSet(const std::string& tag) { return Error("InputLayer: " + tag + " is not set."); }

/// The command's first dialog cancelled by the user: the run is the user's cancel, although the
/// command itself says nothing of it. A document that holds a feature layer gives the dialog a
/// store to read its choices from, which the run must not take for an output.
Case Cancelling(const std::string& progId, const std::string& form, Start start = Start::Empty)
{
    return {progId,      start, CancelForm(form),
            kUserCancel, false, start == Start::Features ? "cancelled with features" : "cancelled"};
}

/// A map tool clicked once at the display's middle, which shows no data yet (the map point
/// 0, 0, far from the document's grid and classes).
Case OutsideData(const std::string& progId, std::vector<std::string> arguments = {})
{
    return {progId,
            Start::Features,
            std::move(arguments),
            Error("Point: x = 0, y = 0 is outside of available data!\nselect a point within the "
                  "available data."),
            true,
            "outside the data"};
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        // Basinkit9: the regression commands need a configuration the shipped one lacks; the
        // server's commands need a data path.
        {"Basinkit9.WSHGetParams", Start::Empty, {}, Error("Parameters not defined in the XML.")},
        {"Basinkit9.QRFLayersMgr",
         Start::Empty,
         {},
         Error("The control layers of QRFParams are not configured.")},
        {"Basinkit9.QRFWatershedRemove", Start::Unsaved, {}, kNotSaved},
        {"Basinkit9.QRFGetParameters", Start::Empty, {}, Error("QRF Ostrel stopped.")},
        {"Basinkit9.QRFLPGageExtr", Start::Empty, {}, NotSet("WATERSHED")},
        {"Basinkit9.QRFInteractive",
         Start::Empty,
         {},
         Error("Parameters not defined in the XML. lNumber=10")},
        {"Basinkit9.QRFBasinCompare", Start::Unsaved, {}, kNotSaved},
        {"Basinkit9.QRFBatch", Start::Empty, {}, Error("Batch Regression Computation stopped.")},
        {"Basinkit9.QRFGageSelect", Start::Empty, {}, NotSet("WATERSHED")},
        {"Basinkit9.QRFSlopeReCalc", Start::Empty, {}, NotSet("WATERSHED")},
        // A server whose start fails serves nobody: the run ends at once.
        {"Basinkit9.WSHSocket", Start::Empty, {"--serve"}, kBlankDataPath},
        {"Basinkit9.WSHDelineate", Start::Empty, {}, kBlankDataPath},
        {"Basinkit9.WSHDeleteAll", Start::Empty, {}, NotSet("GlobalWatershed")},
        {"Basinkit9.WSHPreproRegions", Start::Empty, {}, NotSet("RegionGrid")},
        {"Basinkit9.WSHPreproZLine", Start::Empty, {}, NotSet("Line2D")},
        {"Basinkit9.WSHPreproZPoint", Start::Empty, {}, NotSet("Point2D")},
        // Chronel9.
        {"Chronel9.TSDisplay", Start::Empty, {}, NotSet("TSDISPLAY")},
        {"Chronel9.TSIdTrans", Start::Empty, CancelForm("frmInputs"),
         DialogCancelled("Transfer ID")},
        {"Chronel9.TSValueTrans", Start::Empty, {}, NotSet("TSTO")},
        // Dralith9.
        {"Dralith9.clsLayerSetup", Start::Empty, CancelForm("frmLayerSetup"),
         DialogCancelled("Data Management")},
        {"Dralith9.clsDrainageArea", Start::Unsaved, {}, kNotSaved},
        {"Dralith9.clsDrainageBoundary",
         Start::Empty,
         {},
         Error("The modal form \"Drainage Boundary Characterization\" (frmDrainBoundary) "
               "refused its scripted answer: InputLayer: DrainageArea is not set.")},
        {"Dralith9.clsDrainageConnectivity", Start::Empty, {}, NotSet("FlowDirGrid")},
        // Quellith9.
        {"Quellith9.clsHelp", Start::Empty, {}, ""},
        {"Quellith9.clsDataMgmtAttrib", Start::Layout, {}, kLayout},
        {"Quellith9.clsAssignNerinID", Start::Empty, CancelForm("frmAssignNerinID"),
         Cancelled("Operation cancelled by the user!")},
        {"Quellith9.clsGenerateFNTN", Start::Empty, {}, NotSet("Line")},
        {"Quellith9.NextDownStreamIDSameFC", Start::Empty, {}, NotSet("Line")},
        {"Quellith9.clsCalcDSLEdges",
         Start::Empty,
         {},
         Error("No current network found, please add a network and try again!!")},
        {"Quellith9.clsCalcDSLJunctions",
         Start::Empty,
         {},
         Error("No current network found, please add a network and try again!!")},
        {"Quellith9.clsNextDSJunctions",
         Start::Empty,
         {},
         Error("No current network found, please add a network and try again!!")},
        {"Quellith9.clsStoreAreaOutlets", Start::Empty, {}, NotSet("NerinJunction")},
        {"Quellith9.clsConsolidate",
         Start::Empty,
         {},
         Error("Could not get the features for tracing!")},
        {"Quellith9.clsAccumulate", Start::Empty, CancelForm("frmAccumulate"), kUserCancel},
        {"Quellith9.clsGlobalParameter", Start::Empty, {}, NotSet("CUPolygon")},
        {"Quellith9.clsBurnAreaParams", Start::Empty, {}, NotSet("DrainageArea")},
        {"Quellith9.clsDebrisFlow", Start::Empty, CancelForm("frmDebrisFlowDischarge"),
         DialogCancelled("Debris Flow Computation")},
        {"Quellith9.clsDebrisFlowLADistrict", Start::Unsaved, {}, kNotSaved},
        {"Quellith9.clsFlowPathTracing", Start::Empty, {}, NotSet("FlowDirGrid"), true},
        {"Quellith9.clsBatchPointGeneration", Start::Empty, CancelForm("frmInputs"),
         DialogCancelled("Batch Point Generation"), true},
        {"Quellith9.clsPntDelineate", Start::Empty, {}, NotSet("FlowDirGrid"), true},
        {"Quellith9.clsRelateTool",
         Start::Empty,
         {},
         Error("The modal form \"Assign Related Identifier\" (frmRelateFeats) refused its "
               "scripted answer: All parameters must be specified before continuing"),
         true},
        {"Quellith9.clsGlobalDelineation", Start::Empty, {}, NotSet("CUJunction"), true},
        {"Quellith9.clsRelateAssignAttribute",
         Start::Empty,
         {},
         Error("No Related Feature Found at Given Location")},
        {"Quellith9.clsNextDownIDTrace",
         Start::Empty,
         {},
         Error("There are no layers with NextDownID and NerinID attributes in the map.")},
        {"Quellith9.clsDataMgmtNet", Start::Empty, CancelForm("frmInputs"),
         DialogCancelled("Data Management")},
        {"Quellith9.clsNerinNetworkGen", Start::Empty, {}, NotSet("DrainageLine")},
        {"Quellith9.clsWAMSchemaGeneration", Start::Empty, {}, NotSet("WAMJunction")},
        {"Quellith9.clsGetFlowDir",
         Start::Empty,
         {},
         Error("No current network found, please add a network and try again!!")},
        {"Quellith9.clsSetFlowDir",
         Start::Empty,
         {},
         Error("No current network found, please add a network and try again!!")},
        {"Quellith9.clsDataMgmtTerrain", Start::Unsaved, {}, kNotSaved},
        {"Quellith9.clsDEMAgree", Start::Empty, {}, NotSet("RawDEM")},
        {"Quellith9.clsBuildWalls", Start::Empty, {}, NotSet("DEM")},
        {"Quellith9.clsFillSinks", Start::Empty, {}, NotSet("DEM")},
        {"Quellith9.clsFlowDirection", Start::Empty, {}, NotSet("NerinDEM")},
        {"Quellith9.clsFlowAccumulation", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.clsWeightFac", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.clsStreamDefinition", Start::Empty, {}, NotSet("FlowAccGrid")},
        {"Quellith9.clsStreamSegmentation", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.clsWatershedDelineation", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.clsWatershedPolyPro", Start::Empty, {}, NotSet("CatchmentGrid")},
        {"Quellith9.clsStreamSegmentlinePro", Start::Empty, {}, NotSet("LinkGrid")},
        {"Quellith9.clsAggregatedWatershed", Start::Empty, {}, NotSet("DrainageLine")},
        {"Quellith9.clsDrainagePoint", Start::Empty, {}, NotSet("FlowAccGrid")},
        {"Quellith9.clsCatchmentLongestFp", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.clsAdjointLongestFP", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.clsSlope", Start::Empty, {}, NotSet("RawDEM")},
        {"Quellith9.clsSlopeGE30", Start::Empty, {}, NotSet("WshSlope")},
        {"Quellith9.clsSlopeGE30N", Start::Empty, {}, NotSet("RawDEM")},
        {"Quellith9.clsDataMgmtWshed", Start::Layout, {}, kLayout},
        {"Quellith9.clsBatchWshDelineation", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.BatchSubWshDelineation", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Quellith9.clsWshCentroid", Start::Empty, {}, NotSet("DrainageArea")},
        {"Quellith9.clsWshLongestFP", Start::Empty, {}, NotSet("DrainageArea")},
        {"Quellith9.clsWshLongestFPAdj", Start::Empty, {}, NotSet("Catchment")},
        {"Quellith9.clsSubWshLongestFP", Start::Empty, {}, NotSet("Catchment")},
        {"Quellith9.clsWshLongestFPTQRS", Start::Empty, {}, NotSet("RawDEM")},
        {"Quellith9.clsConstruct3DLine", Start::Empty, {}, NotSet("Line2D")},
        {"Quellith9.clsSmooth3DLine", Start::Empty, {}, NotSet("Line3D")},
        {"Quellith9.clsFlowPathParameters", Start::Empty, {}, NotSet("LongestFlowPath")},
        {"Quellith9.clsFlowPathParameters3D", Start::Empty, {}, NotSet("LongestFlowPath3D")},
        // Shuttleway9.
        {"Shuttleway9.ShuttlewayR", Start::Empty, {}, ""},
        {"Shuttleway9.UniqueIDXRef", Start::Empty, CancelForm("frmBrowseForWorkspace"),
         kUserCancel},
        {"Shuttleway9.ExportFCR", Start::Empty, CancelForm("frmBrowseLocation"), kUserCancel},
        {"Shuttleway9.ImportFCR", Start::Empty, CancelForm("frmBrowseLocation"), kUserCancel},
        {"Shuttleway9.QvSWYDoExport",
         Start::Empty,
         {},
         Error("The modal form \"Select Workspaces for GeoDataset Export\" (frmBrowseLocation) "
               "refused its scripted answer: The Source workspace is not set.")},
        {"Shuttleway9.QvSWYDoImport",
         Start::Empty,
         {},
         Error("The modal form \"Select Workspaces for GeoDataset Import\" (frmBrowseLocation) "
               "refused its scripted answer: The Source workspace is not set.")},
        {"Shuttleway9.UniqueIDUpdate", Start::Empty, CancelForm("frmBrowseForWorkspace"),
         kUserCancel},
        // Stagerun9.
        {"Stagerun9.clsOption1", Start::Empty, {}, NotSet("RawDEM")},
        {"Stagerun9.clsContact", Start::Empty, {}, ""},
        {"Stagerun9.clsHelp", Start::Empty, {}, ""},
        {"Stagerun9.clsOption2", Start::Empty, {}, NotSet("RawDEM")},
        {"Stagerun9.clsOption3", Start::Empty, {}, NotSet("FlowDirGrid")},
        {"Stagerun9.clsOption4", Start::Empty, {}, NotSet("RawDEM")},
        {"Stagerun9.clsOption5", Start::Empty, {}, NotSet("RawDEM")},
        // Toolgrove9.
        {"Toolgrove9.clsHelp", Start::Empty, {}, ""},
        {"Toolgrove9.QvListMaps", Start::Empty, {}, ""},
        {"Toolgrove9.AddNewMap",
         Start::Empty,
         {"--answer", "input: Layers"},
         Error("Layers already exists.\r\nThe existing maps are: \r\nMap0 Name=Layers "
               "TagName=Layers")},
        {"Toolgrove9.QvCreateOverview", Start::Empty, {}, ""},
        {"Toolgrove9.QvNerinIDSwitch", Start::Empty, {}, ""},
        {"Toolgrove9.SetTargetLocations",
         Start::Unsaved,
         {},
         Error("Please save the Plotvane session before continuing.\r\nUse File->Save to save.")},
        {"Toolgrove9.XML2File", Start::Empty, Answer("file: <cancel>"), kUserCancel},
        {"Toolgrove9.XMLEdit", Start::Empty, {}, ""},
        {"Toolgrove9.clsAssignNerinID", Start::Empty, CancelForm("frmAssignNerinID"), kUserCancel},
        {"Toolgrove9.CreateIdTables", Start::Empty, {}, ""},
        {"Toolgrove9.QvMergeConfigXML", Start::Empty, Answer("file: <cancel>"), kUserCancel},
        // Further rows: the first dialog of commands that end in silence when it is cancelled.
        Cancelling("Quellith9.clsStoreAreaOutlets", "frmStoreAreaOutlets"),
        Cancelling("Quellith9.clsGlobalParameter", "frmSelection"),
        Cancelling("Quellith9.clsRelateTool", "frmRelateFeats"),
        Cancelling("Quellith9.clsGlobalDelineation", "frmSelection"),
        Cancelling("Shuttleway9.QvSWYDoExport", "frmBrowseLocation"),
        Cancelling("Shuttleway9.QvSWYDoImport", "frmBrowseLocation"),
        Cancelling("Stagerun9.clsContact", "frmContact"),
        Cancelling("Quellith9.clsStoreAreaOutlets", "frmStoreAreaOutlets", Start::Features),
        Cancelling("Quellith9.clsGlobalParameter", "frmSelection", Start::Features),
        Cancelling("Quellith9.clsRelateTool", "frmRelateFeats", Start::Features),
        Cancelling("Quellith9.clsGlobalDelineation", "frmSelection", Start::Features),
        Cancelling("Shuttleway9.QvSWYDoExport", "frmBrowseLocation", Start::Features),
        Cancelling("Shuttleway9.QvSWYDoImport", "frmBrowseLocation", Start::Features),
        Cancelling("Stagerun9.clsContact", "frmContact", Start::Features),
        // A map tool clicked on the display outside the data: the click is refused, and nothing
        // is made of it.
        OutsideData("Quellith9.clsFlowPathTracing"),
        OutsideData("Quellith9.clsPntDelineate"),
        OutsideData("Quellith9.clsBatchPointGeneration"),
        OutsideData("Quellith9.clsRelateTool",
                    Answer("form frmRelateFeats: choose cboLyr1=DrainagePoint; choose "
                           "cboLyr2=Catchment; press cmdOK")),
        // Declined: the layer request gave the user's point class the fields of the server's
        // points; No takes them back with the rest of the run.
        {"Basinkit9.WSHDeleteAll", Start::Features, Answer("msgbox: No"), kUserCancel, false,
         "declined"},
        // Answered Yes, the removal the database refuses is the run's failure: both classes keep
        // their rows, and so does the document.
        {"Basinkit9.WSHDeleteAll", Start::Guarded, Answer("msgbox: Yes"),
         Error("7, The row with object id 1 cannot be deleted from \"Catchment\": "
               "sqlite3_exec(DELETE FROM \"Catchment\" WHERE \"fid\" = 1) failed: rows are kept"),
         false, "refused by the database"},
        // The data path, not configured, asked for and not given: the points cannot be draped.
        {"Basinkit9.WSHPreproZPoint",
         Start::Points,
         {"--answer",
          "form frmInputs: choose CboInputs(0)=Points; choose CboInputs(1)=Units; press cmdOK",
          "--answer", "browse: <cancel>"},
         kBlankDataPath,
         false,
         "without a data path"},
        // Workbook fields but no control layers: no watershed layer can be asked for.
        {"Basinkit9.QRFInteractive",
         Start::Workbook,
         {},
         Error("The control layers of QRFParams are not configured."),
         false,
         "without control layers"},
        // An answer that does not fit the form is told as it is, not as the handlers that
        // caught it wrapped it.
        {"Quellith9.clsStoreAreaOutlets", Start::Empty,
         Answer("form frmStoreAreaOutlets: choose cboX=NoSuchLayer; press cmdOK"),
         Error("Cannot choose \"NoSuchLayer\" in cboX on form \"Store Area Outlets\" "
               "(frmStoreAreaOutlets): it has no control cboX."),
         false, "misanswered"},
    };
    return cases;
}

std::string LastLine(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    const auto start = trimmed.rfind("\nplotvane: ");
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

class PlotvaneRuns : public testing::Test
{
  protected:
    fs::path Folder() const { return m_folder.Path() / "work"; }
    fs::path Document() const { return Folder() / "map.qmd"; }

    ChildOptions Options() const
    {
        ChildOptions options;
        options.environment = {{"TMPDIR", (m_folder.Path() / "tmp").string()},
                               {"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()},
                               {"XDG_STATE_HOME", (m_folder.Path() / "state").string()},
                               {"QV_HEADLESS", "1"}};
        return options;
    }

    /// plotvane with the build's plugin folder, stopped by timeout(1) when it does not end.
    ChildResult Plotvane(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> all{"/usr/bin/timeout", "120", QV_PLOTVANE, "--plugins",
                                     QV_PLUGIN_DIR};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return ChildProcess::Run(all, Options());
    }

    void Prepare(Start start)
    {
        fs::create_directories(Folder());
        fs::create_directories(m_folder.Path() / "tmp");
        ASSERT_EQ(Plotvane({"new", Document().string()}).exitCode, 0);
        if (start == Start::Layout) {
            std::ifstream in(Document());
            std::stringstream text;
            text << in.rdbuf();
            std::string xml = text.str();
            const std::string map = "activeView=\"map\"";
            const auto at = xml.find(map);
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, map.size(), "activeView=\"pageLayout\"");
            std::ofstream(Document(), std::ios::trunc) << xml;
        }
        if (start == Start::Elevation)
            AddElevation();
        if (start == Start::Points)
            AddPointsInUnits();
        if (start == Start::Workbook)
            MergeWorkbookFields();
        if (start == Start::Features || start == Start::Guarded) {
            AddElevation();
            AddGeoPackageClasses();
        }
        if (start == Start::Guarded)
            GuardGeoPackageClasses();
    }

    /// The point class DrainagePoint and the polygon class Catchment in the GeoPackage beside
    /// the document, made by ogr2ogr from GeoJSON and added to the document, as the terrain
    /// steps leave their outputs.
    void AddGeoPackageClasses()
    {
        const fs::path input = m_folder.Path() / "input";
        fs::create_directories(input);
        const std::map<std::string, std::string> classes = {
            {"DrainagePoint", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
 "properties": {"GridID": 7}, "geometry": {"type": "Point", "coordinates": [500075.5,
 4399935.25]}}]})"},
            {"Catchment", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
 "properties": {"GridID": 7}, "geometry": {"type": "Polygon", "coordinates": [[[500000, 4399850],
 [500180, 4399850], [500180, 4400000], [500000, 4400000], [500000, 4399850]]]}}]})"}};
        const fs::path store = Folder() / "map.gpkg";
        for (const auto& [name, geoJson] : classes) {
            std::ofstream(input / (name + ".geojson")) << geoJson;
            std::vector<std::string> made{"/usr/bin/ogr2ogr", "-f",   "GPKG", "-a_srs",
                                          "EPSG:32613",       "-nln", name};
            if (fs::exists(store))
                made.push_back("-update");
            made.insert(made.end(), {store.string(), (input / (name + ".geojson")).string()});
            const ChildResult translated = ChildProcess::Run(made);
            ASSERT_EQ(translated.exitCode, 0) << translated.err;
            const ChildResult added =
                Plotvane({"--name", name, "add", Document().string(), store.string(), name});
            ASSERT_EQ(added.exitCode, 0) << added.err;
        }
    }

    /// A trigger in the GeoPackage, set by ogrinfo, for each of its classes: a row deleted from
    /// it is refused ("rows are kept").
    void GuardGeoPackageClasses()
    {
        for (const char* name : {"DrainagePoint", "Catchment"}) {
            const ChildResult guarded = ChildProcess::Run(
                {"/usr/bin/ogrinfo", "-q", "-update", (Folder() / "map.gpkg").string(), "-sql",
                 std::string("CREATE TRIGGER keep_") + name + " BEFORE DELETE ON \"" + name +
                     "\" BEGIN SELECT RAISE(ABORT, 'rows are kept'); END"});
            ASSERT_EQ(guarded.exitCode, 0) << guarded.err;
        }
    }

    /// Regression settings with the workbook's fields and without control layers, merged into
    /// the document's configuration as a user merges a file.
    void MergeWorkbookFields()
    {
        const fs::path file = m_folder.Path() / "qrf.xml";
        std::ofstream(file)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NerinConfig><ProgParams>"
               "<QvFunctions><QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">"
               "<QvFields TagName=\"EXCELFIELDS\"><QvField TagName=\"NERINID\" "
               "Name=\"NERINID\"/></QvFields></QvFunction></QvFunctions>"
               "</ProgParams></NerinConfig>\n";
        const ChildResult merged =
            Plotvane({"--document", Document().string(), "--save", "--accept-defaults", "--answer",
                      "file: " + file.string(), "run", "Toolgrove9.QvMergeConfigXML"});
        ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
    }

    /// A shapefile made by ogr2ogr from GeoJSON, added to the document as name.
    void AddShapefile(const std::string& name, const std::string& geoJson)
    {
        const fs::path input = m_folder.Path() / "input";
        fs::create_directories(input);
        std::ofstream(input / (name + ".geojson")) << geoJson;
        const ChildResult made = ChildProcess::Run({"/usr/bin/ogr2ogr", "-a_srs", "EPSG:32613",
                                                    (input / (name + ".shp")).string(),
                                                    (input / (name + ".geojson")).string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const ChildResult added = Plotvane(
            {"--name", name, "add", Document().string(), (input / (name + ".shp")).string()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }

    /// One point, with its identifier, in one unit polygon with its name, in UTM zone 13 N.
    void AddPointsInUnits()
    {
        AddShapefile("Points", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
 "properties": {"NerinID": 1}, "geometry": {"type": "Point", "coordinates": [500075, 4399535]}}]})");
        AddShapefile("Units", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
 "properties": {"NAME": "UNIT1"}, "geometry": {"type": "Polygon", "coordinates": [[[500000,
 4399100], [501200, 4399100], [501200, 4400000], [500000, 4400000], [500000, 4399100]]]}}]})");
    }

    /// An integer elevation grid of 6 x 5 cells of 30 m in UTM zone 13 N, made by gdal_translate
    /// from an ASCII grid, added to the document as DEM.
    void AddElevation()
    {
        const fs::path grid = m_folder.Path() / "input";
        fs::create_directories(grid);
        std::ofstream(grid / "dem.asc") << "ncols 6\nnrows 5\nxllcorner 500000\n"
                                           "yllcorner 4400000\ncellsize 30\nNODATA_value -9999\n"
                                           "57 55 53 52 54 56\n55 51 48 47 50 53\n"
                                           "54 49 44 42 46 51\n56 52 47 43 49 54\n"
                                           "58 56 53 50 55 57\n";
        const ChildResult translated = ChildProcess::Run(
            {"/usr/bin/gdal_translate", "-q", "-of", "GTiff", "-ot", "Int32", "-a_srs",
             "EPSG:32613", (grid / "dem.asc").string(), (grid / "dem.tif").string()});
        ASSERT_EQ(translated.exitCode, 0) << translated.err;
        const ChildResult added =
            Plotvane({"--name", "DEM", "add", Document().string(), (grid / "dem.tif").string()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }

    /// Runs a command as the case says, with --save, and checks its end and the folder.
    void Refused(const Case& c)
    {
        Prepare(c.start);
        const auto before = SnapshotOf(Folder());
        std::vector<std::string> arguments;
        if (c.start != Start::Unsaved)
            arguments = {"--document", Document().string(), "--save"};
        arguments.push_back("--accept-defaults");
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"run", c.progId});
        if (c.click)
            arguments.insert(arguments.end(), {"--click", "400,300"});
        const ChildResult result = Plotvane(arguments);
        if (c.line.empty()) {
            // Nothing to refuse: the command only shows what there is, and changes nothing.
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
            EXPECT_EQ(LastLine(result.err), c.line) << result.out;
            EXPECT_EQ(result.out.find("saved: "), std::string::npos) << result.out;
        }
        EXPECT_EQ(SnapshotOf(Folder()), before) << result.out;
    }

    platform::testkit::TempFolder m_folder{"qvrefused"};
};

class RefusedRun : public PlotvaneRuns, public testing::WithParamInterface<Case>
{
};

TEST_P(RefusedRun, ExitsOneSaysWhyAndChangesNoFile) { Refused(GetParam()); }

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.Name();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '.' || c == ' '; }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, RefusedRun, testing::ValuesIn(Cases()), CaseName);

// A grid chosen as the output of the grid it is made from is refused by name, before anything
// is read or written: the output is the input (it used to be taken away as an output to
// overwrite, and the run then said the input did not exist).
TEST_F(PlotvaneRuns, AFillOverItsOwnInputIsRefusedAsTheInput)
{
    Prepare(Start::Elevation);
    const std::vector<std::string> fill = {"--document", Document().string(), "--save",
                                           "--accept-defaults"};
    auto first = fill;
    first.insert(first.end(), {"run", "Quellith9.clsFillSinks"});
    const ChildResult filled = Plotvane(first);
    ASSERT_EQ(filled.exitCode, 0) << filled.out << filled.err;
    // The filled grid NerinDEM filled again, into the output of the same name.
    const fs::path grid = Folder() / "Layers" / "NerinDEM.tif";
    ASSERT_TRUE(fs::exists(grid));
    const auto before = SnapshotOf(Folder());
    auto again = fill;
    again.insert(again.end(),
                 {"--answer", "form frmFillSink: choose cboInputs(0)=NerinDEM; press cmdOK", "run",
                  "Quellith9.clsFillSinks"});
    const ChildResult result = Plotvane(again);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(LastLine(result.err),
              Error("The output NerinDEM of Layer NerinDEM is the input NerinDEM (" +
                    grid.string() + "): please select a different name before continuing."))
        << result.out;
    EXPECT_EQ(SnapshotOf(Folder()), before);
}

// An elevation grid chosen as flow directions holds values no D8 code has: the run is refused
// naming the grid, and nothing is made of it.
TEST_F(PlotvaneRuns, AGridOfOtherValuesThanD8CodesIsNoFlowDirectionGrid)
{
    Prepare(Start::Elevation);
    const auto before = SnapshotOf(Folder());
    const ChildResult result =
        Plotvane({"--document", Document().string(), "--save", "--accept-defaults", "--answer",
                  "form frmInputs: choose cboInputs(0)=DEM; press cmdOK", "run",
                  "Quellith9.clsFlowAccumulation"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(LastLine(result.err)
                  .find("dem is not a flow direction grid: it holds 57 at row 1, column 1, which "
                        "is no D8 code (0, 1, 2, 4, 8, 16, 32, 64 or 128)."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("successfully completed"), std::string::npos) << result.out;
    EXPECT_EQ(SnapshotOf(Folder()), before);
}

// Without --accept-defaults the error boxes that show an answer's misfit have no answer either:
// the run still says the misfit once, naming the form, the control and the answer, where it used
// to print each box's "No scripted answer" around the one before.
TEST_F(PlotvaneRuns, AnAnswerThatDoesNotFitIsToldOnceWhateverTheErrorBoxesAround)
{
    Prepare(Start::Elevation);
    const auto before = SnapshotOf(Folder());
    const ChildResult result =
        Plotvane({"--document", Document().string(), "--save", "--answer",
                  "form frmFillSink: choose cboInputs(0)=NoSuchLayer; press cmdOK", "run",
                  "Quellith9.clsFillSinks"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(result.err,
              Error("Cannot choose \"NoSuchLayer\" in cboInputs(0) on form \"Fill Sinks\" "
                    "(frmFillSink): cboInputs(0) has no entry \"NoSuchLayer\" (entries: "
                    "\"DEM\").") +
                  "\n");
    EXPECT_EQ(SnapshotOf(Folder()), before);
}

// Data that are not there, added to the document: a layer its GeoPackage (made by ogr2ogr) does
// not hold, a grid, a GeoPackage and a shapefile that do not exist. Each add fails naming what
// is missing, and the document stays as it was; it used to be saved with a layer marked
// "(not valid)".
TEST_F(PlotvaneRuns, AddingDataThatAreNotThereFailsNamingThemAndChangesNoFile)
{
    Prepare(Start::Features);
    const fs::path store = Folder() / "map.gpkg";
    struct Missing {
        std::vector<std::string> source;
        std::string line;
    };
    const std::vector<Missing> cases = {
        {{store.string(), "NoSuchLayer"},
         Error("The GeoPackage \"" + store.string() + "\" holds no dataset \"NoSuchLayer\".")},
        {{(Folder() / "missing.tif").string()},
         Error("The grid \"" + (Folder() / "missing.tif").string() + "\" does not exist.")},
        {{(Folder() / "other.gpkg").string(), "Catchment"},
         Error("The GeoPackage \"" + (Folder() / "other.gpkg").string() + "\" does not exist.")},
        {{(Folder() / "Layers" / "Streams.shp").string()},
         Error("The shapefile \"" + (Folder() / "Layers" / "Streams.shp").string() +
               "\" does not exist.")},
    };
    const auto before = SnapshotOf(Folder());
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.source.front());
        std::vector<std::string> arguments{"add", Document().string()};
        arguments.insert(arguments.end(), c.source.begin(), c.source.end());
        const ChildResult result = Plotvane(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_EQ(LastLine(result.err), c.line) << result.out;
        EXPECT_EQ(result.out.find("saved: "), std::string::npos) << result.out;
        EXPECT_EQ(SnapshotOf(Folder()), before);
    }
}

// A configuration file that does not read as XML, whatever the reason, is named with the reason;
// the run fails, and --save saves nothing.
TEST_F(PlotvaneRuns, AConfigurationThatDoesNotParseFailsTheMergeAndSavesNothing)
{
    Prepare(Start::Empty);
    std::string deep;
    for (int i = 0; i < 6000; ++i)
        deep += "<a>";
    struct File {
        const char* name;
        std::string bytes;
    };
    const std::vector<File> files = {
        {"entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"},
        {"undefined", "<NerinConfig>&nothing;</NerinConfig>"},
        {"deep", deep},
        {"unclosed", "<NerinConfig><ProgParams>"},
        {"empty", ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    const auto before = SnapshotOf(Folder());
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        const fs::path path = m_folder.Path() / (std::string(file.name) + ".xml");
        std::ofstream(path, std::ios::binary) << file.bytes;
        const ChildResult result = Plotvane(
            {"--document", Document().string(), "--save", "--answer", "file: " + path.string(),
             "--accept-defaults", "run", "Toolgrove9.QvMergeConfigXML"});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_EQ(LastLine(result.err).rfind(Error(path.string()), 0), 0u) << result.err;
        EXPECT_EQ(result.out.find("saved: "), std::string::npos) << result.out;
        EXPECT_EQ(SnapshotOf(Folder()), before);
    }
}

// The table holds every command and tool the shipped deliverables register, and nothing else.
TEST_F(PlotvaneRuns, TheTableHoldsEveryCommandAndToolThatListShows)
{
    const ChildResult list = Plotvane({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::set<std::string> listed;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);)
        for (const char* kind : {"  command ", "  tool "})
            if (line.rfind(kind, 0) == 0) {
                const std::string rest = line.substr(std::string(kind).size());
                listed.insert(rest.substr(0, rest.find(':')));
            }
    std::set<std::string> table;
    std::set<std::string> rows;
    for (const Case& c : Cases()) {
        EXPECT_TRUE(rows.insert(c.Name()).second) << c.Name() << " twice";
        table.insert(c.progId);
    }
    EXPECT_EQ(table, listed);
}

} // namespace
