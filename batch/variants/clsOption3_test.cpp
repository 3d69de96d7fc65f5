/*
 * Tests the catchment-only option against grids made by longer chains run in the same host. A full
 * or fill run first produces flow grids, which are placed in the input folder under new names
 * while the run's own outputs are deleted. Anything found afterwards under the default names
 * therefore comes from the option under test. The cases cover equal results, a missing raw DEM,
 * unusable flow grids and flow grids of different extents.
 */
#include "batch/variants/VariantsTestFixture.h"
#include "platform/raster/Grid.h"

#include <gtest/gtest.h>

namespace batch::variants
{
namespace
{

namespace fs = std::filesystem;
namespace raster = platform::raster;
using namespace testing_support;

// Only the grids made after the flow grids; those before them are inputs to this option or play no
// part in it.
const std::vector<std::string> kLaterGrids = {"StreamGrid", "LinkGrid", "CatchmentGrid"};

class CatchmentOnly : public VariantTest
{
  protected:
    // A full run; its flow grids become the inputs "FullFlowDir" and "FullFlowAcc", and what it
    // wrote after them is kept as the oracle, then deleted with the rest of its outputs.
    engine::testing_support::ChainOutputs FullRun()
    {
        Answer("frmOption1",
               {"RawDEM", "AgreeStream", "OuterWall", "InnerWall", "Breach", "Sinks"});
        RunBatch("clsOption1");
        EXPECT_EQ(Messages(), std::vector<std::string>{kDone});
        // The chain's grids lie in one folder, so the relief's path also locates the others.
        const fs::path grids = OutputGrid("ShadedRelief").Path().parent_path();
        engine::testing_support::ChainOutputs full;
        for (const auto& name : kLaterGrids) {
            full.paths[name] = grids / (name + ".tif");
            // The cells are read into memory here, so the reference outlives the deletion of the
            // file below.
            full.grids[name] = raster::RasterDataset::Open(full.paths[name]).Read();
        }
        full.workspace = MapLayer("Catchment")->Source().workspace;
        auto workspace = platform::gdb::Workspace::Open(full.workspace);
        for (const auto& name : kClasses) {
            full.classes[name] = Contents(*workspace->OpenFeatureClass(name));
            full.fieldNames[name] = FieldNames(*workspace->OpenFeatureClass(name));
        }
        // The flow grids must be copied under their new names before the originals are removed
        // further down.
        for (const auto& [from, to] :
             {std::pair{"FlowDirGrid", "FullFlowDir"}, std::pair{"FlowAccGrid", "FullFlowAcc"}})
            AddPlacedGrid(to,
                          raster::RasterDataset::Open(grids / (std::string(from) + ".tif")).Read());
        DeleteOutputs(full);
        // These five are not among the paths recorded in the reference, so they are removed by
        // name.
        for (const char* name : {"AgreeDEM", "WalledDEM", "NerinDEM", "FlowDirGrid", "FlowAccGrid"})
            fs::remove(grids / (std::string(name) + ".tif"));
        return full;
    }
};

TEST_F(CatchmentOnly, FedAFullRunsFlowGridsGivesThatRunsLaterOutputsAndAnUnmaskedRelief)
{
    const auto full = FullRun();
    // The full run built an outer wall; this option neither reads nor clears the flag.
    ASSERT_TRUE(engine::Stagerun9Context::Instance().batchParameters.OuterWallBuilt);
    Answer("frmOption3", {"RawDEM", "FullFlowDir", "FullFlowAcc"});
    RunBatch("clsOption3");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    EXPECT_EQ(ui().MessageBoxes().back().title, "Catchment Processing Only");
    // The comparison covers the three later grids and the four feature classes, which is all that
    // FullRun recorded.
    ExpectSameOutputs(full);
    EXPECT_TRUE(engine::Stagerun9Context::Instance().batchParameters.OuterWallBuilt);

    // The relief has data beyond the outer wall, where the flow directions have none.
    const auto relief = OutputGrid("ShadedRelief").ReadAs<double>();
    const auto directions =
        raster::RasterDataset::Open(Folder() / "input" / "FullFlowDir.tif").ReadAs<double>();
    // The cell-by-cell comparison below makes sense only if both grids share one lattice, so a
    // mismatch ends the test here.
    ASSERT_EQ(relief.Geometry(), directions.Geometry());
    int beyond = 0;
    // The condition adds 1 for a cell with relief but no flow direction and 0 for any other.
    for (std::int64_t r = 0; r < relief.Rows(); ++r)
        for (std::int64_t c = 0; c < relief.Cols(); ++c)
            beyond += directions.IsNoData(r, c) && !relief.IsNoData(r, c);
    EXPECT_GT(beyond, 100);

    // The blocks from the stream definition on: those of the other options after their flow grids.
    const auto blocks = LogCatchmentBlocks();
    // The first six lines are the two flow-grid blocks of three lines each: rule, label and blank.
    // This option logs those blocks itself, with the names of the chosen layers.
    const std::vector<std::string> later(blocks.begin() + 6, blocks.end());
    EXPECT_EQ(engine::testing_support::WithoutClock(ReadText(Folder() / "CatchmentOnly1.log")),
              Joined({LogHead("Catchment Processing"),
                      {Rule(), "Raw DEM: RawDEM", "", Rule(), "Flow Direction GRID: FullFlowDir",
                       "", Rule(), "Flow Accumulation GRID: FullFlowAcc", ""},
                      later}));
}

TEST_F(CatchmentOnly, WithoutARawDemMakesAllButTheReliefAndLogs)
{
    const auto full = FullRun();
    // "Null" is the entry chosen when no layer is given, and the log repeats it as the raw DEM's
    // name.
    Answer("frmOption3", {"Null", "FullFlowDir", "FullFlowAcc"});
    RunBatch("clsOption3");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    ExpectSameOutputs(full);
    // The full run made a relief of its own, so this check also relies on FullRun having cleared
    // it away.
    EXPECT_FALSE(MapLayer("ShadedRelief"));
    EXPECT_FALSE(fs::exists(full.paths.at("StreamGrid").parent_path() / "ShadedRelief.tif"));
    const std::string log = ReadText(Folder() / "CatchmentOnly1.log");
    // Matching the line breaks and rules as well shows that the raw DEM block comes directly
    // before the flow direction block, with nothing between them.
    EXPECT_NE(log.find("\r\n" + Rule() + "\r\nRaw DEM: Null\r\n\r\n" + Rule() +
                       "\r\nFlow Direction GRID: FullFlowDir\r\n"),
              std::string::npos)
        << log;
}

TEST_F(CatchmentOnly, FlowGridsThatCannotServeAreRefusedNamingTheLayerBeforeAnythingIsWritten)
{
    const auto full = FullRun();
    // Flow directions of float cells; a grid whose file is gone.
    auto directions =
        raster::RasterDataset::Open(Folder() / "input" / "FullFlowDir.tif").ReadAs<float>();
    // One fractional value makes the grid one that integer flow directions could not represent.
    directions(5, 5) = 3.5f;
    AddPlacedGrid("FloatFlowDir", raster::AnyGrid(directions));
    AddPlacedGrid("GoneFlowAcc",
                  raster::RasterDataset::Open(Folder() / "input" / "FullFlowAcc.tif").Read());
    // The layer stays on the map while its file is gone, so the failure comes from reading the
    // grid and not from choosing it.
    fs::remove(Folder() / "input" / "GoneFlowAcc.tif");
    struct Case {
        const char* directions;
        const char* accumulation;
        // Only this many characters are compared, so the second case can stop at "Raster " and
        // leave the rest of the reader's message open.
        std::string refusal; // its beginning
    };
    const std::vector<Case> cases = {
        {"FloatFlowDir", "FullFlowAcc",
         "StreamSegmentationWk:20003:Problem with input layer for Flow Direction Grid: "
         "FloatFlowDir. Flow direction: FloatFlowDir has floating-point cells; flow directions "
         "are integers."},
        {"FullFlowDir", "GoneFlowAcc",
         "StreamDefinitionWk :20003:The layer GoneFlowAcc cannot be read: Raster "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directions + std::string(" / ") + c.accumulation);
        Answer("frmOption3", {"RawDEM", c.directions, c.accumulation});
        RunBatch("clsOption3");
        // A refusal gives two messages: first the cause, naming the layer, then the general one
        // saying that the input check failed. The size is asserted first because front and back
        // need entries.
        ASSERT_EQ(Messages().size(), 2u);
        EXPECT_EQ(Messages().front().substr(0, c.refusal.size()), c.refusal);
        EXPECT_EQ(Messages().back(),
                  "Error occurred while performing Batch Terrain "
                  "Preprocessing!\nError occurred while checking the input layers, before the "
                  "first step!");
        // FullRun deleted these files, so one that exists now could only have been written by the
        // refused run.
        for (const auto& [name, path] : full.paths)
            EXPECT_FALSE(fs::exists(path)) << name;
        EXPECT_FALSE(fs::exists(Folder() / "CatchmentOnly1.log"));
    }
}

// The two flow grids may differ in extent: the stream grid follows the accumulation, while links
// and catchments follow the directions.
TEST_F(CatchmentOnly, AnAccumulationOfAnotherExtentGivesTheStreamsItsLatticeAndTheRestTheDirections)
{
    // Flow grids of a fill of the raw DEM; the accumulation loses two rows in the north and three
    // columns in the east.
    Answer("frmOption5", {"RawDEM", "Null"});
    RunBatch("clsOption5");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    const fs::path folder = OutputGrid("ShadedRelief").Path().parent_path();
    const auto directions = raster::RasterDataset::Open(folder / "FlowDirGrid.tif").Read();
    const auto whole = raster::RasterDataset::Open(folder / "FlowAccGrid.tif").ReadAs<double>();
    auto geometry = whole.Geometry();
    geometry.rows -= 2;
    geometry.cols -= 3;
    // Dropping two northern rows moves the origin south by two cell heights, so row 0 of the cut
    // grid is row 2 of the whole one. Columns are lost in the east, so the western origin stays.
    geometry.originY -= 2 * geometry.cellHeight;
    raster::Grid<double> accumulation(geometry, 0.0, whole.NoData());
    for (std::int64_t r = 0; r < geometry.rows; ++r)
        for (std::int64_t c = 0; c < geometry.cols; ++c)
            accumulation(r, c) = whole(r + 2, c);
    // This record serves only to delete the fill run's outputs and is never compared, so the
    // classes get empty contents under their names.
    engine::testing_support::ChainOutputs fill;
    for (const char* name :
         {"NerinDEM", "FlowDirGrid", "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid"})
        fill.paths[name] = folder / (std::string(name) + ".tif");
    fill.workspace = MapLayer("Catchment")->Source().workspace;
    for (const auto& name : kClasses)
        fill.classes[name] = {};
    // Both flow grids are already in memory at this point, so they can be placed again as inputs
    // once their files are gone.
    DeleteOutputs(fill);
    AddPlacedGrid("ChosenFlowDir", directions);
    AddPlacedGrid("ChosenFlowAcc", raster::AnyGrid(accumulation));

    Answer("frmOption3", {"RawDEM", "ChosenFlowDir", "ChosenFlowAcc"});
    RunBatch("clsOption3");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    // The streams lie on the accumulation's lattice: 1 from 12 cells on, as a plain count says.
    const auto streams = raster::RasterDataset::Open(folder / "StreamGrid.tif").ReadAs<double>();
    ASSERT_EQ(streams.Geometry(), geometry);
    for (std::int64_t r = 0; r < geometry.rows; ++r)
        for (std::int64_t c = 0; c < geometry.cols; ++c) {
            // The limit is the threshold typed into the dialog and is inclusive: 12 cells make a
            // stream, 11 leave no data.
            if (accumulation(r, c) >= 12) {
                EXPECT_EQ(streams(r, c), 1) << r << "," << c;
            } else {
                EXPECT_TRUE(streams.IsNoData(r, c)) << r << "," << c;
            }
        }
    // The links and catchments lie on the directions' lattice; no link beyond the streams.
    const auto directionGeometry =
        std::visit([](const auto& g) { return g.Geometry(); }, directions);
    const auto links = raster::RasterDataset::Open(folder / "LinkGrid.tif").ReadAs<double>();
    EXPECT_EQ(links.Geometry(), directionGeometry);
    EXPECT_EQ(raster::RasterDataset::Open(folder / "CatchmentGrid.tif").Geometry(),
              directionGeometry);
    for (std::int64_t r = 0; r < links.Rows(); ++r)
        for (std::int64_t c = 0; c < links.Cols(); ++c) {
            // Link row r is stream row r - 2, so link cell (2, 0) is checked against stream cell
            // (0, 0). The bounds are tested first, since rows 0 and 1 and the last three columns
            // have no stream cell to look up and must hold no link.
            const bool inStreams = r >= 2 && c < geometry.cols && !streams.IsNoData(r - 2, c);
            EXPECT_EQ(!links.IsNoData(r, c), inStreams) << r << "," << c;
        }
}

} // namespace
} // namespace batch::variants
