// The utility menu as a user runs it: a document made by plotvane, the shipped plugin folder and
// configuration, the dialogs answered on the command line, the results read back from the files
// and from `plotvane show` in other processes.
#include "platform/testkit/acceptance/CaseTable.h"

#include <fstream>
#include <iomanip>
#include <sstream>

namespace
{

using namespace platform::testkit::acceptance;

std::string Text(const std::filesystem::path& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

void DemInTheMap(CaseContext& c)
{
    c.session.Add({EastwardPlane(c.session, "dem", 20, 10).string()}, "DEM");
}

// The DEM and a flow path along its row 4 from the centre of column 2 to that of column 17, in
// the store that becomes the vector target.
void DemAndFlowPathInTheStore(CaseContext& c)
{
    DemInTheMap(c);
    const GridFrame& frame = c.session.Frame();
    // from the centre of column 2 to that of column 17, 5.5 rows above the grid's south edge
    c.store.Load(
        "FlowPath",
        FeatureCollection({Feature(R"("NerinID": 7)", LineGeometry(frame, 2.5, 5.5, 17.5, 5.5))}),
        frame.epsg);
    c.session.Add(c.store.AddArguments("FlowPath"), "FlowPath");
}

std::string SetTargetAnswer(const std::string& vectorLocation)
{
    return "form frmBrowseLocation: type txtVectorLocation=" + vectorLocation + "; press cmdOK";
}

const std::string kLine3D = "Quellith9.clsConstruct3DLine";
std::string Line3DAnswer(const std::string& output)
{
    return "form frmInputs: choose CboInputs(0)=FlowPath; choose CboInputs(1)=DEM; type "
           "txtOutputs(0)=" +
           output + "; press cmdOK";
}

// Where a class the tools write into the store lies, as GDAL's tools open it: a shapefile folder
// keeps the map's feature dataset as a folder of its own.
std::string ClassSource(const CaseContext& c)
{
    if (c.store.Kind() == StoreKind::ShapefileFolder)
        return (std::filesystem::path(c.store.Workspace()) / "Layers").string();
    return c.store.OgrName();
}

// A tool run first (its configuration then joins the list) writes into the document's
// geodatabase; the store set as the tools' vector location, the next run writes its class there.
void TheNextToolWritesIntoTheChosenStore(CaseContext& c)
{
    const auto first = c.session.Run(kLine3D, {Line3DAnswer("Line3D")});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::string geodatabase = (c.session / "map.gpkg").string();
    ASSERT_TRUE(OgrSummary(geodatabase, "Line3D").exists);

    const auto set = c.session.Run("Toolgrove9.SetTargetLocations",
                                   {"form frmHostList: choose lstItems=NerinConfig; press cmdOK",
                                    SetTargetAnswer(c.store.Workspace())});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    EXPECT_NE(set.out.find("form frmBrowseLocation \"Set target locations for NerinConfig"),
              std::string::npos)
        << set.out;

    const auto next = c.session.Run(kLine3D, {Line3DAnswer("PathZ")});
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_NE(next.out.find("Constructing 3D Line successfully completed!"), std::string::npos)
        << next.out;
    const auto written = OgrSummary(ClassSource(c), "PathZ");
    EXPECT_TRUE(written.exists) << written.text;
    EXPECT_EQ(written.features, 1) << written.text;
    EXPECT_EQ(written.epsg, c.session.Frame().epsg) << written.text;
    EXPECT_FALSE(OgrSummary(geodatabase, "PathZ").exists);
    // The heights at the ends are the plane's: 120 - 0.5 x column.
    const auto rows = OgrRows(ClassSource(c), "SELECT * FROM PathZ");
    ASSERT_EQ(rows.size(), 1u);
    const std::string& wkt = rows[0].at("wkt");
    EXPECT_NE(wkt.find(" 119,"), std::string::npos) << wkt;
    EXPECT_NE(wkt.find(" 111.5)"), std::string::npos) << wkt;
}

Case SetTargetLocationsThenATool(std::string name, StoreKind store, GridFrame frame)
{
    return {.name = std::move(name),
            .store = store,
            .frame = frame,
            .prepare = DemAndFlowPathInTheStore,
            .check = TheNextToolWritesIntoTheChosenStore};
}

// A vector location the dialog turns down: it says why and the run fails with it, the document
// keeps its locations and no store is made. typed: what the user leaves in the vector box, given
// the grid's path; says: the refusal, given the same.
Case SetTargetLocationsRefuses(std::string name, StoreKind store,
                               std::function<std::string(const std::string&)> typed,
                               std::function<std::string(const std::string&)> says)
{
    return {.name = std::move(name),
            .store = store,
            .frame = kGeographic,
            .prepare = DemInTheMap,
            .check = [typed, says](CaseContext& c) {
                // The user's store set first, so that the run has a location to keep.
                const auto set = c.session.Run("Toolgrove9.SetTargetLocations",
                                               {SetTargetAnswer(c.store.Workspace())});
                ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
                const std::string before = Text(c.session.Document());
                const std::string grid = (c.session / "dem.tif").string();
                const auto run =
                    c.session.Run("Toolgrove9.SetTargetLocations", {SetTargetAnswer(typed(grid))});
                EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
                EXPECT_NE(run.out.find("message box: " + says(grid)), std::string::npos) << run.out;
                EXPECT_NE(run.err.find("plotvane: error: " + says(grid)), std::string::npos)
                    << run.err;
                EXPECT_EQ(run.err.find("cancelled"), std::string::npos) << run.err;
                EXPECT_EQ(Text(c.session.Document()), before);
                EXPECT_FALSE(std::filesystem::exists(c.session / "map.gpkg"));
            }};
}

// The framework library left out of the plugin folder (Toolgrove9 and the configuration only):
// Create Overview and the NerinID switch need no framework and do their work; a command that
// needs it says that it is not loaded, and its run fails.
Case UtilitiesWithoutTheFramework()
{
    return {
        .name = "UtilitiesWithoutTheFrameworkInThePluginFolder",
        .plugins = {"Toolgrove9.so", "QuellithTools.xml"},
        .prepare = DemInTheMap,
        .steps = {{"Toolgrove9.QvCreateOverview"},
                  {"Toolgrove9.QvNerinIDSwitch",
                   {"msgbox: No"},
                   "Would you like to DISABLE the NerinID manager ?"},
                  {"Toolgrove9.AddNewMap",
                   {"input: Basins"},
                   "plotvane: error: Corelane9.QvProgWorkMgr is not loaded.",
                   1}},
    };
}

// The document's configuration as XML2File writes it to a file of the user's.
std::string ExportedConfiguration(CaseContext& c)
{
    const auto file = c.session / "exported.xml";
    const auto run = c.session.Run("Toolgrove9.XML2File", {"file: " + file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    return Text(file);
}

std::string Itself(const std::string& text) { return text; }

const std::vector<Case> kCases = {
    {
        .name = "XmlToFileWritesTheDocumentsConfiguration",
        .prepare = DemInTheMap,
        .check =
            [](CaseContext& c) {
                const std::string xml = ExportedConfiguration(c);
                EXPECT_NE(xml.find("<NerinConfig"), std::string::npos) << xml.substr(0, 400);
                EXPECT_NE(xml.find("QuellithTools.xml"), std::string::npos);
            },
    },
    {
        // A layer added to the configuration by the XML Manager's XML Creator: its field's Allow
        // Null is written as the Creator's list shows it, and the configuration the document
        // keeps holds it.
        .name = "XmlCreatorWritesAllowNullAsItsListShowsIt",
        .prepare = DemInTheMap,
        .steps = {{"Toolgrove9.XMLEdit",
                   {"form frmMain: rightclick TreeView1=QvLayers (QvLayers)", "popup: Add",
                    "form frmXmlCreator: press cmdAddLayer; type txtLayerTagName=Rivers; "
                    "press cmdAddField; type txtFieldTagName=NerinID; choose cboNull=No; "
                    "press cmdAddField; type txtFieldTagName=Name; press cmdWrite"}}},
        .check =
            [](CaseContext& c) {
                const std::string xml = ExportedConfiguration(c);
                const auto field = [&](const std::string& tag) {
                    const auto at = xml.find("<QvField Name=\"" + tag + "\"");
                    return at == std::string::npos ? std::string()
                                                   : xml.substr(at, xml.find('>', at) - at);
                };
                EXPECT_NE(field("NerinID").find(" AllowNull=\"No\""), std::string::npos)
                    << xml.substr(0, 400);
                EXPECT_NE(field("Name").find(" AllowNull=\"Yes\""), std::string::npos)
                    << field("Name");
            },
    },
    {
        .name = "AddNewMapAddsAMapToTheDocument",
        .prepare = DemInTheMap,
        .steps = {{"Toolgrove9.AddNewMap", {"input: Basins"}}},
        .check =
            [](CaseContext& c) {
                const auto shown = c.session.Plotvane({"show", c.session.Document().string()});
                ASSERT_EQ(shown.exitCode, 0) << shown.err;
                EXPECT_NE(shown.out.find("Basins"), std::string::npos) << shown.out;
                EXPECT_NE(shown.out.find("DEM"), std::string::npos) << shown.out;
            },
    },
    {
        // The user's shapefile folder made the vector target through the dialog.
        .name = "SetTargetLocationsStoresTheChosenWorkspace",
        .store = StoreKind::ShapefileFolder,
        .prepare = DemInTheMap,
        .check =
            [](CaseContext& c) {
                const auto run = c.session.Run("Toolgrove9.SetTargetLocations",
                                               {"form frmBrowseLocation: type txtVectorLocation=" +
                                                c.store.Workspace() + "; press cmdOK"});
                ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
                EXPECT_NE(run.out.find("form frmBrowseLocation"), std::string::npos) << run.out;
                EXPECT_NE(Text(c.session.Document()).find(c.store.Workspace()), std::string::npos);
                // The document's geodatabase, proposed and not kept, is not made.
                EXPECT_FALSE(std::filesystem::exists(c.session / "map.gpkg"));
            },
    },
    SetTargetLocationsThenATool("SetTargetLocationsThenAToolWritesIntoAShapefileFolder",
                                StoreKind::ShapefileFolder, kDemoUtm),
    SetTargetLocationsThenATool("SetTargetLocationsThenAToolWritesIntoAGeoPackage",
                                StoreKind::GeoPackage, kGeographic),
    SetTargetLocationsThenATool("SetTargetLocationsThenAToolWritesIntoAPostgisSchema",
                                StoreKind::PostGIS, kRoundUtm),
    SetTargetLocationsRefuses(
        "SetTargetLocationsRefusesAGridAsVectorLocation", StoreKind::GeoPackage, Itself,
        [](const std::string& grid) { return grid + " is not a workspace."; }),
    // Cleared, the location was ignored: the run kept the old one and said nothing.
    SetTargetLocationsRefuses(
        "SetTargetLocationsRefusesAClearedVectorLocation", StoreKind::ShapefileFolder,
        [](const std::string&) { return std::string(); },
        [](const std::string&) { return std::string("The vector location cannot be blank."); }),
    UtilitiesWithoutTheFramework(),
};

} // namespace

QV_ACCEPTANCE_TABLE(Toolgrove9Acceptance, kCases);
