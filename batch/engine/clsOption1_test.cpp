/*
 * Runs the option "Agree + Wall + Fill" end to end on a small fixture terrain and checks grids,
 * feature classes, map layers, messages and the log. A test first scripts the dialog with
 * AnswerOption1, then calls RunBatch, then reads the messages and outputs; the script has to be in
 * place before the run, since the dialog is shown during it. The expected results come from
 * independent sources: the single commands run in turn, GDAL's hillshade, or a log written out in
 * full. Further tests disturb a run or give it unusable inputs and check what is left behind.
 */
#include "batch/engine/BatchRunLog.h"
#include "batch/engine/BatchTestFixture.h"
#include "batch/engine/frmOption1.h"
#include "platform/gdb/Cursor.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/Faults.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace batch::engine
{
namespace
{

namespace fs = std::filesystem;
namespace geo = platform::geometry;
namespace raster = platform::raster;
using tools::terrain::testing_support::AtCell;
using tools::terrain::testing_support::CellX;
using tools::terrain::testing_support::CellY;

// The dialog's own 5000 would be too many here: the area inside the outer wall has 36 by 28 = 1008
// cells, so no cell could collect that much flow.
constexpr const char* kThreshold = "12";
constexpr const char* kDone = "Batch Terrain Preprocessing completed successfully!";
// Kept in the order in which the chain writes them, because the test of failing steps counts from
// the front: 4 kept grids means everything up to FlowDirGrid.
const std::vector<std::string> kGrids = {"AgreeDEM",    "WalledDEM",  "NerinDEM", "FlowDirGrid",
                                         "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid"};
const std::vector<std::string> kClasses = {"Catchment", "DrainageLine", "AdjointCatchment",
                                           "DrainagePoint"};

using testing_support::WithoutClock;

// Fixture whose terrain layers are in the map before each test, with helpers to answer the batch
// dialog and to run the same chain by hand.
class AgreeWallFill : public testing_support::BatchTest
{
  protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        SetUpLayers();
    }

    // Separate from SetUp() so that a test that has cleared the map can add the input layers
    // again.
    void SetUpLayers() { AddChainLayers(); }

    // The three parameters are the inputs that the refusal test swaps. Output names and the
    // remaining numbers are not touched, so the run uses what the dialog proposes, such as a
    // stream buffer of 5 and a wall height of 10000.
    void AnswerOption1(const std::string& outerWall = "OuterWall",
                       const std::string& sinks = "Sinks", const std::string& raw = "RawDEM")
    {
        ui().WhenFormShows("frmOption1")
            .Choose("cboInputs(0)", raw)
            .Choose("cboInputs(1)", "AgreeStream")
            .Choose("cboInputs(2)", outerWall)
            .Choose("cboInputs(3)", "InnerWall")
            .Choose("cboInputs(4)", "Breach")
            .Choose("cboInputs(5)", sinks)
            .Select("optNumCells")
            .Type("txtNumberofCells", kThreshold)
            .Press("cmdOK");
    }

    // The chain by the single commands, with the batch's numbers.
    void RunSingleCommands()
    {
        // An ASSERT inside a lambda leaves only the lambda. After a failure the following commands
        // still run, and the trace tells which command each failure belongs to.
        const auto expect = [&](const char* command, const std::string& message) {
            SCOPED_TRACE(command);
            Run(command);
            ASSERT_EQ(Messages(), std::vector<std::string>{message});
        };
        // Only the stream is chosen; the raw DEM stays as the dialog offers it. From here on each
        // command takes the grid the previous one wrote: AgreeDEM goes into the walls, WalledDEM
        // into the fill.
        ui().WhenFormShows("frmDEMAgree").Choose("cboInputs(1)", "AgreeStream").Press("cmdOK");
        expect("clsDEMAgree", "DEM Reconditioning (AGREE) processing successfully completed!");
        ui().WhenFormShows("frmBuildWalls")
            .Choose("cboInputs(0)", "AgreeDEM")
            .Choose("cboInputs(1)", "OuterWall")
            .Choose("cboInputs(2)", "InnerWall")
            .Choose("cboInputs(3)", "Breach")
            .Press("cmdOK");
        expect("clsBuildWalls", "Build Walls operation successfully completed!");
        ui().WhenFormShows("frmFillSink")
            .Choose("cboInputs(0)", "WalledDEM")
            .Choose("cboInputs(1)", "Sinks")
            .Press("cmdOK");
        expect("clsFillSinks", "Fill sinks operation successfully completed!");
        // The same threshold as in AnswerOption1, without which the stream grids and everything
        // after them would differ.
        RunCatchmentCommands(kThreshold, "OuterWall");
    }
};

TEST_F(AgreeWallFill, OneRunGivesWhatTheSingleCommandsGiveInTurn)
{
    RunSingleCommands();
    // Taken before the batch starts, because the batch writes its results under the same names.
    const auto singles = TakeOutputs(kGrids, kClasses);

    AnswerOption1();
    RunBatch("clsOption1");
    // The whole list is compared, so an additional warning fails the test as well as a wrong
    // closing message.
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    ExpectSameOutputs(singles);
    // Grids are not shown: the relief is the one raster the run adds to the map.
    for (const auto& name : kGrids)
        EXPECT_FALSE(MapLayer(name)) << name;
}

} // namespace
} // namespace batch::engine

namespace batch::engine
{
namespace
{

// Whether the centre of a cell of that geometry lies inside the outer wall of the fixture.
bool InsideOuterWall(const raster::GridGeometry& g, std::int64_t r, std::int64_t c)
{
    // The centre is half a cell in from the cell's edge; rows count downwards from the top, hence
    // the minus for y. With an origin of 500000 and cells of 30, column 2 has its centre at
    // 500075.
    const double x = g.originX + (double(c) + 0.5) * g.cellWidth;
    const double y = g.originY - (double(r) + 0.5) * g.cellHeight;
    // The wall runs along the outer edges of columns 2 to 37 and rows 2 to 29, half a cell of 30
    // beyond their centres. No cell centre falls on that line, so strict comparisons are enough.
    return x > CellX(2) - 15 && x < CellX(37) + 15 && y < CellY(2) + 15 && y > CellY(29) - 15;
}

TEST_F(AgreeWallFill, TheRunShowsItsResultsAsAStackAndLogsItself)
{
    // A file and a folder take the first two log names.
    {
        // The inner block closes the file before the run starts looking for a free name.
        std::ofstream(Folder() / "AgreeWallFill1.log") << "an earlier log";
    }
    // A folder of that name has to count as taken too; a search that looked for regular files
    // alone would settle on number 2.
    fs::create_directory(Folder() / "AgreeWallFill2.log");
    AnswerOption1();
    RunBatch("clsOption1");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});

    // The stack, from the top; every other layer is hidden, the adjoint catchments are not shown.
    const auto& layers = app().Document()->FocusMap()->Layers();
    // Collects the visible layers from the top of the list down.
    std::vector<std::string> top;
    for (const auto& layer : layers)
        if (layer->Visible())
            top.push_back(layer->Name());
    EXPECT_EQ(top, (std::vector<std::string>{"DrainagePoint", "DrainageLine", "AgreeStream",
                                             "Catchment", "ShadedRelief"}));
    // The visible layers must also be the first ones in the list, with no hidden layer between
    // them. The names alone would not show that.
    for (std::size_t i = 0; i < top.size(); ++i)
        EXPECT_EQ(layers[i]->Name(), top[i]);
    EXPECT_FALSE(MapLayer("AdjointCatchment"));

    // The flow directions and the relief have data exactly inside the outer wall.
    const auto directions = OutputGrid("ShadedRelief"); // the relief's folder holds both
    // The flow grid is not a layer of the map, so it is opened from its file in the folder of the
    // relief.
    const auto flow =
        raster::RasterDataset::Open(directions.Path().parent_path() / "FlowDirGrid.tif");
    const auto relief = OutputGrid("ShadedRelief");
    // The equality works both ways: a cell with data outside the wall fails, and so does a gap
    // inside it.
    for (const auto* grid : {&flow, &relief}) {
        const auto cells = grid->ReadAs<double>();
        const auto& g = cells.Geometry();
        for (std::int64_t r = 0; r < cells.Rows(); ++r)
            for (std::int64_t c = 0; c < cells.Cols(); ++c)
                ASSERT_EQ(!cells.IsNoData(r, c), InsideOuterWall(g, r, c))
                    << grid->Name() << " cell " << r << "," << c;
    }

    // The relief against GDAL's hillshade of the raw DEM (1 to 255; 0 where it has none).
    const fs::path oracle = Folder() / "gdal-hillshade.tif";
    // Azimuth and altitude are the values the dialog starts with, so both sides use the same
    // light. The command needs gdaldem on the search path; the quotes keep blanks in the folder
    // names together.
    const std::string command = "gdaldem hillshade -q -az 315 -alt 45 -z 1 '" +
                                (Folder() / "input" / "RawDEM.tif").string() + "' '" +
                                oracle.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto expected = raster::RasterDataset::Open(oracle).ReadAs<double>();
    const auto shaded = relief.ReadAs<double>();
    const auto& g = shaded.Geometry();
    // The relief may cover a smaller extent than the raw DEM, whose upper left corner is at
    // 500000, 4000000. The offsets count the cells between the two corners: an origin of 500060
    // gives dc = 2. Rounding removes the small errors of the division.
    const std::int64_t dc = std::llround((g.originX - 500000.0) / 30.0);
    const std::int64_t dr = std::llround((4000000.0 - g.originY) / 30.0);
    int compared = 0;
    for (std::int64_t r = 0; r < shaded.Rows(); ++r)
        for (std::int64_t c = 0; c < shaded.Cols(); ++c) {
            // The same cell in the raw DEM's numbering. The outermost rows and columns are
            // skipped, as GDAL's 3 by 3 window is incomplete there and yields no value.
            const std::int64_t rr = r + dr, cc = c + dc;
            if (shaded.IsNoData(r, c) || rr < 1 || cc < 1 || rr >= expected.Rows() - 1 ||
                cc >= expected.Cols() - 1)
                continue;
            // Stretches GDAL's 1 to 255 onto 0 to 255: 1 becomes 0, 128 becomes 127.5 and 255
            // stays 255. The tolerance of 1.5 leaves room for the rounding to whole numbers in
            // GDAL's file.
            const double reference = (expected(rr, cc) - 1) * 255.0 / 254.0;
            EXPECT_LT(std::abs(shaded(r, c) - reference), 1.5) << "cell " << r << "," << c;
            ++compared;
        }
    // Without this count the test would pass even if the loop had skipped each cell. At most 1008
    // cells lie inside the wall.
    EXPECT_GT(compared, 500);

    // The log: the least free number, CR LF, the dialog's values as they stand.
    const std::string text = ReadText(Folder() / "AgreeWallFill3.log");
    ASSERT_FALSE(text.empty());
    const std::string rule = Rule();
    // The log repeats the boxes whether or not their option is chosen: the percentage 1 appears
    // although the number of cells is in force. The missing blank after "Nerin DEM:" comes from
    // the label the option passes, and the last rule follows the altitude without an empty line.
    const std::string expectedLog =
        Joined({LogHead("Build Wall, Fill Sinks, and Catchment Processing"),
                {rule,
                 "DEM RECONDITIONING (AGREE)",
                 "Raw DEM: RawDEM",
                 "AGREE Stream: AgreeStream",
                 "AGREE DEM: AgreeDEM",
                 "Stream Buffer (no of cells): 5",
                 "Smooth Drop/Raise (DEM Z-unit): 10",
                 "Sharp Drop/Raise (DEM Z-unit): 10",
                 "",
                 rule,
                 "BUILD WALLS",
                 "Outer Wall Polygon: OuterWall",
                 "Inner Wall Feature: InnerWall",
                 "Breach Line: Breach",
                 "Walled DEM: WalledDEM",
                 "Inner Wall Height: 10000",
                 "Inner Wall Buffer: 0",
                 "Breach Line Buffer: 0",
                 "",
                 rule,
                 "FILL SINKS",
                 "Sink Polygons: Sinks",
                 "Nerin DEM:NerinDEM",
                 "Fill Limit: 10",
                 "Fill All: True",
                 "",
                 rule,
                 "Flow Direction GRID: FlowDirGrid",
                 "",
                 rule,
                 "Flow Accumulation GRID: FlowAccGrid",
                 "",
                 rule,
                 "STREAM DEFINITION",
                 "Stream GRID: StreamGrid",
                 "Stream Threshold (Percent): 1",
                 std::string("Stream Threshold (Number of Cells): ") + kThreshold,
                 "Percent: False",
                 "",
                 rule,
                 "Link GRID: LinkGrid",
                 "",
                 rule,
                 "Catchment GRID: CatchmentGrid",
                 "",
                 rule,
                 "Catchment: Catchment",
                 "",
                 rule,
                 "Drainage Line: DrainageLine",
                 "",
                 rule,
                 "Adjoint Catchment: AdjointCatchment",
                 "",
                 rule,
                 "Drainage Point: DrainagePoint",
                 "",
                 rule,
                 "SHADED RELIEF",
                 "Hill Shade: ShadedRelief",
                 "Azimuth: 315",
                 "Altitude: 45",
                 rule,
                 "End of File"}});
    // Date, time and duration differ from run to run, so the comparison is made without them.
    EXPECT_EQ(WithoutClock(text), expectedLog);
    // The clock lines are checked for their form on the unstripped text: month, day and hour may
    // have one digit, minutes and seconds always have two.
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex("\r\nDate: \\d{1,2}/\\d{1,2}/\\d{4}\r\nTime: \\d{1,2}:\\d\\d:\\d\\d [AP]M\r\n")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\r\nProcessing Time: \\d+s\r\n")));
}

// Needs no fixture and no run: the header is filled by hand and turned into text directly, which
// makes the clock predictable.
TEST(BatchRunLog, ProcessingTimeIsRoundedHalvesToEvenAndTheClockIsTwelveHourly)
{
    // RunLogText requires a dialog to read values from; with an empty list of sections none is
    // looked up for the log's body.
    frmOption1 dialog;
    struct Case {
        double seconds;
        int hour;
        const char* processing;
        const char* time;
    };
    // 125.5 and 124.5 together pin down the rounding: halves upwards would make the second 125,
    // cutting off would make the first 125. Hours 0 and 12 are the two that both print as 12, once
    // with AM and once with PM.
    for (const Case& c :
         {Case{125.5, 0, "126s", "12:05:09 AM"}, Case{124.5, 12, "124s", "12:05:09 PM"},
          Case{0.4, 23, "0s", "11:05:09 PM"}, Case{3.5, 9, "4s", "9:05:09 AM"}}) {
        RunLogHeader header;
        header.seconds = c.seconds;
        // The fields of std::tm count years from 1900 and months from 0, so 127 and 0 stand for
        // January 2027.
        header.when.tm_year = 127;
        header.when.tm_mon = 0;
        header.when.tm_mday = 1;
        header.when.tm_hour = c.hour;
        header.when.tm_min = 5;
        header.when.tm_sec = 9;
        const std::string text = RunLogText(header, {}, dialog);
        EXPECT_NE(text.find(std::string("\r\nProcessing Time: ") + c.processing + "\r\n"),
                  std::string::npos)
            << c.seconds;
        EXPECT_NE(text.find(std::string("\r\nDate: 1/1/2027\r\nTime: ") + c.time + "\r\n"),
                  std::string::npos)
            << text;
    }
}

} // namespace
} // namespace batch::engine

namespace batch::engine
{
namespace
{

// With debugging on, the reconditioning step shows the intermediate grids the single command
// shows, every debug grid lies beside the run's grids, and a debug grid named like a result
// layer ("DrainagePoint") takes neither its place nor its visibility.
TEST_F(AgreeWallFill, DebugGridsLieBesideTheOutputsAndLeaveTheResultStackAsItIs)
{
    // The setting is made before the run and under the library's configuration name.
    Manager()->SetProgramParam(Stagerun9Context::Instance().sConfigName, "Debug", "1");
    AnswerOption1();
    RunBatch("clsOption1");
    // Only the last message is compared here, so others may come before it.
    ASSERT_EQ(Messages().back(), kDone);

    // The relief is a map layer in each successful run, so its path leads to the folder of the
    // run's grids.
    const fs::path grids = OutputGrid("ShadedRelief").Path().parent_path();
    const auto& layers = app().Document()->FocusMap()->Layers();
    std::vector<std::string> rasters;
    for (const auto& layer : layers) {
        // What remains after leaving out features, the relief and the raw DEM should be the debug
        // grids. The run's regular grids would show up here too if they had been added to the map.
        if (layer->Kind() != platform::host::LayerKind::Raster || layer->Name() == "ShadedRelief" ||
            layer->Name() == "RawDEM")
            continue;
        rasters.push_back(layer->Name());
        EXPECT_EQ(fs::path(layer->Source().workspace), grids) << layer->Name();
        EXPECT_TRUE(fs::is_regular_file(grids / (layer->Source().dataset + ".tif")));
        EXPECT_FALSE(layer->Visible()) << layer->Name();
    }
    // Added on top one after the other: the last added is the first listed.
    EXPECT_EQ(rasters, (std::vector<std::string>{"DrainagePointSetNull", "DrainagePoint", "Agree",
                                                 "SharpDEM", "SmoothDEM", "SmoothMod",
                                                 "BuffEucAlloc", "BuffEucDist", "BuffElv",
                                                 "VectEucAlloc", "VectEucDist", "Smooth"}));
    // Stops the test before the list is indexed if the result layers are missing.
    ASSERT_GE(layers.size(), 5u);
    EXPECT_EQ(layers[0]->Name(), "DrainagePoint");
    // The name alone proves nothing, since a debug raster is called "DrainagePoint" as well; the
    // kind shows that the feature layer holds the top place.
    EXPECT_EQ(layers[0]->Kind(), platform::host::LayerKind::Feature);
    EXPECT_TRUE(layers[0]->Visible());
}

TEST_F(AgreeWallFill, AStepThatFailsOrIsCancelledKeepsTheStepsBeforeItAndNothingOfItsOwn)
{
    // How the run is disturbed: a folder holds the flow accumulation's name, the disk fails
    // the first flush of the target geodatabase once the catchment polygons begin, or the user
    // presses Esc there.
    enum class Disturb { FolderOnTarget, DiskFails, Escape };
    struct Case {
        const char* name;
        Disturb disturb;
        // Doubles as the index of the first grid that must be missing: 4 stands for FlowAccGrid,
        // while 8 is the size of kGrids, so none is missing.
        std::size_t gridsKept; // of kGrids, in chain order
        std::string closing;
    };
    const std::vector<Case> cases = {
        {"the flow accumulation cannot be written", Disturb::FolderOnTarget, 4,
         "Error occurred while performing Batch Terrain Preprocessing!\nError occurred in Flow "
         "Accumulation tool!"},
        {"the catchment polygons cannot be written", Disturb::DiskFails, 8,
         "Error occurred while performing Batch Terrain Preprocessing!\nError occurred in "
         "Catchment Polygon Processing tool!"},
        {"Esc in the catchment polygons", Disturb::Escape, 8, "Operation cancelled by the user!"},
    };
    // A first run shows where the outputs go; each case starts without them.
    AnswerOption1();
    // This run also proves that the chain succeeds undisturbed, so a later failure can be put down
    // to the disturbance.
    RunBatch("clsOption1");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    const fs::path grids = OutputGrid("ShadedRelief").Path().parent_path();
    // Kept as a copy of the text, as the layers it is read from are cleared in each case.
    const std::string workspace = MapLayer("Catchment")->Source().workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().Document()->FocusMap()->ClearLayers();
        // Also removes the folder that the first case put in place of FlowAccGrid.tif: fs::remove
        // deletes an empty folder like a file. Left there, it would make the following cases fail
        // too early.
        for (const auto& name : kGrids)
            fs::remove(grids / (name + ".tif"));
        fs::remove(grids / "ShadedRelief.tif");
        // The first case finds the classes of the full run, later ones perhaps only some of them,
        // so each is looked for before it is deleted.
        for (const auto& name : kClasses)
            if (platform::gdb::Workspace::Open(workspace)->Exists(name))
                platform::gdb::Workspace::Open(workspace)->DeleteDataset(name);
        // Gone before the run, so that a log found afterwards could only come from the disturbed
        // run.
        fs::remove(Folder() / "AgreeWallFill1.log");
        // Clearing the map took the input layers with it; the dialog needs them to choose from.
        SetUpLayers();
        bool escape = false;
        // Declared outside the callback so that the disk failure lasts from the step's message
        // until the reset after the run.
        std::optional<platform::testkit::InjectedFaults> brokenDisk;
        if (c.disturb == Disturb::FolderOnTarget) {
            fs::create_directory(grids / "FlowAccGrid.tif"); // a folder holds the name
        } else {
            // The status text serves as the trigger: it appears when the polygon step begins, and
            // by then the eight grids are written. Disturbing earlier would change how many are
            // kept.
            app().GetStatusBar().OnMessage = [&](const std::string& text) {
                if (text != "Catchment Polygon Processing...")
                    return;
                if (c.disturb == Disturb::Escape)
                    escape = true;
                else
                    brokenDisk.emplace("fsync@" + fs::path(workspace).filename().string() +
                                       ":1=EIO");
            };
            // Reports the key press once and then clears it, like a real press. While the flag is
            // unset the source answers false and the run goes on.
            app().GetCancelTracker().EscapeSource = [&] { return std::exchange(escape, false); };
        }
        AnswerOption1();
        RunBatch("clsOption1");
        // Ended before the checks, which open the same geodatabase again.
        brokenDisk.reset();
        // Both callbacks refer to locals of this loop pass, so they must be detached before the
        // pass ends.
        app().GetStatusBar().OnMessage = nullptr;
        app().GetCancelTracker().EscapeSource = nullptr;
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.closing);
        // Asks for a regular file and not mere existence, since in the first case a folder still
        // holds the name FlowAccGrid.tif, which must count as not written.
        for (std::size_t i = 0; i < kGrids.size(); ++i)
            EXPECT_EQ(fs::is_regular_file(grids / (kGrids[i] + ".tif")), i < c.gridsKept)
                << kGrids[i];
        // The catchments and lines are made by their steps; the request itself makes the
        // classes of the adjoint catchments and drainage points, which stay without features.
        for (const auto& name : {"Catchment", "DrainageLine"}) {
            EXPECT_FALSE(MapLayer(name)) << name;
            EXPECT_FALSE(platform::gdb::Workspace::Open(workspace)->Exists(name)) << name;
        }
        for (const auto& name : {"AdjointCatchment", "DrainagePoint"})
            EXPECT_EQ(platform::gdb::Workspace::Open(workspace)->OpenFeatureClass(name)->RowCount(),
                      0)
                << name;
        EXPECT_FALSE(MapLayer("ShadedRelief"));
        EXPECT_FALSE(fs::exists(grids / "ShadedRelief.tif"));
        EXPECT_FALSE(fs::exists(Folder() / "AgreeWallFill1.log"));
        // Nothing of the run is left in the temporary folder, and the environment is restored.
        EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
        // Temporary files have to be given up on the failing and the cancelled path too, not just
        // after a successful run.
        EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
    }
}

} // namespace
} // namespace batch::engine

namespace batch::engine
{
namespace
{

TEST_F(AgreeWallFill, InputsThatCannotServeAreRefusedBeforeAnythingIsWritten)
{
    // One class without features serves twice, as outer wall in one case and as sink polygons in
    // another.
    AddFeatures("EmptyWall", geo::GeometryType::Polygon, {});
    // The layer is added while its file exists and the file is deleted afterwards, which leaves a
    // layer that can be chosen but not read.
    AddGrid("GoneDEM", platform::testkit::FractalDem(40, 32, 11));
    fs::remove(Folder() / "input" / "GoneDEM.tif");
    // The fill value and the no-data value are both -9999, so the grid is readable yet has no cell
    // with data.
    AddGrid("EmptyDEM", raster::AnyGrid(raster::Grid<float>(40, 32, -9999.0f, -9999.0f)));
    // The wall's coordinates taken as degrees: no latitude of 4000000 projects onto the DEM.
    AddFeatures("FarWall", geo::GeometryType::Polygon, {Box(2, 2, 29, 37)}, 4326);
    struct Case {
        const char* name;
        std::string outerWall, sinks, raw;
        // Just the beginning is compared, because some messages go on with a reason that comes
        // from the system or a library.
        std::string refusal; // its beginning
    };
    // (Streams of another kind than lines cannot even be chosen: the list offers lines only.)
    const std::vector<Case> cases = {
        {"an outer wall without features", "EmptyWall", "Sinks", "RawDEM",
         "BuildWallsWk:20003:Problem with input layer for Outer Wall: EmptyWall."},
        {"an outer wall that cannot be projected onto the DEM", "FarWall", "Sinks", "RawDEM",
         "BuildWallsWk:20003:The layer FarWall cannot be used: its feature 1 cannot be projected "
         "into the system of the grid: "},
        {"sink polygons without features", "OuterWall", "EmptyWall", "RawDEM",
         "FillSinksWk:20003:Problem with input layer for Sink Polygon: EmptyWall."},
        {"a raw DEM whose file is gone", "OuterWall", "Sinks", "GoneDEM",
         "DEMAgreeWk:20003:The layer GoneDEM cannot be read: "},
        {"a raw DEM without data", "OuterWall", "Sinks", "EmptyDEM",
         "DEMAgreeWk:20003:The layer EmptyDEM holds no cell with data, so there is nothing to work "
         "on."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces one input and keeps the other two good, so the refusal can be traced
        // to that input.
        AnswerOption1(c.outerWall, c.sinks, c.raw);
        RunBatch("clsOption1");
        // Exactly two messages: the reason, then the closing text. A third would mean that the run
        // went on after the refusal.
        ASSERT_EQ(Messages().size(), 2u);
        // If the message is shorter than the expected beginning, substr returns the whole of it
        // and the comparison fails without an exception.
        EXPECT_EQ(Messages().front().substr(0, c.refusal.size()), c.refusal);
        EXPECT_EQ(Messages().back(),
                  "Error occurred while performing Batch Terrain "
                  "Preprocessing!\nError occurred while checking the input layers, before the "
                  "first step!");
        ASSERT_FALSE(ui().MessageBoxes().empty());
        // Titled with the option, as the check that refused is not one of its steps.
        EXPECT_EQ(ui().MessageBoxes().front().title, "Terrain and Catchment Processing");
        for (const char* name : {"AgreeDEM", "WalledDEM", "ShadedRelief"})
            EXPECT_FALSE(fs::exists(Folder() / (std::string(name) + ".tif"))) << name;
        // A refused run writes no log either, so the first number stays free throughout the loop.
        EXPECT_FALSE(fs::exists(Folder() / "AgreeWallFill1.log"));
    }
}

} // namespace
} // namespace batch::engine

namespace batch::engine
{
namespace
{

// A host whose user did not load the identifier manager.
class AgreeWallFillWithoutIdentifiers : public AgreeWallFill
{
  protected:
    // Changes only the host; the layers and dialog answers are inherited, so the missing manager
    // is the one difference from a run that succeeds.
    bool WithIdentifierManager() const override { return false; }
};

// The first message comes from the catchment polygon step, late in the chain. It has to appear
// during the check of the inputs, not after eight grids have been computed.
TEST_F(AgreeWallFillWithoutIdentifiers, TheRunIsRefusedBeforeAnythingIsWritten)
{
    AnswerOption1();
    RunBatch("clsOption1");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "CatchmentPolyProcWk:20003:Tallyhold is not found, load the extension and try "
                  "again!",
                  "Error occurred while performing Batch Terrain Preprocessing!\nError occurred "
                  "while checking the input layers, before the first step!"}));
    // No result layer exists from which to read the folder, so the manager is asked for it by
    // configuration and map name.
    const auto map = app().Document()->FocusMap()->Name();
    const fs::path grids =
        Manager()->GetRasterLocation(Stagerun9Context::Instance().sConfigName, map);
    for (const auto& name : kGrids)
        EXPECT_FALSE(fs::exists(grids / (name + ".tif"))) << name;
    EXPECT_FALSE(fs::exists(grids / "ShadedRelief.tif"));
    EXPECT_FALSE(MapLayer("ShadedRelief"));
    EXPECT_FALSE(fs::exists(Folder() / "AgreeWallFill1.log"));
}

// Compares the results with each other, grids against feature classes, instead of with stored
// values. It therefore needs both places: the folder of the grids and the geodatabase behind the
// catchment layer.
TEST_F(AgreeWallFill, TheResultsHangTogetherByTheirIdentifiersAndCells)
{
    AnswerOption1();
    RunBatch("clsOption1");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    // The walled network has no confluence, so no adjoint catchment (Fill's test has them).
    testing_support::ExpectResultsHangTogether(OutputGrid("ShadedRelief").Path().parent_path(),
                                               MapLayer("Catchment")->Source().workspace, false);
}

} // namespace
} // namespace batch::engine
