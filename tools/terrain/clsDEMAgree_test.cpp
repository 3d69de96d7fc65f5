/*
 * Runs the reconditioning command through its form and compares the AgreeDEM it writes with
 * Reference, which works out the same method cell by cell with a plain scan for nearest cells. The
 * fixture supplies a small valley with a hole and two stream lines, and StreamCells turns such
 * lines into the cells Reference needs. Form input and message box answers are set up before the
 * command runs, because both are used up during the run. Further tests cover raising, integer
 * grids, refused streams and the debug layers.
 */
#include "platform/analysis/Conversion.h"
#include "platform/raster/Grid.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/ui/MsgBox.h"
#include "tools/terrain/DemPreparationTestFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tools::terrain
{
namespace
{

namespace analysis = platform::analysis;
namespace geo = platform::geometry;
using platform::raster::Grid;
using testing_support::AtCell;

// NoData of the float grids here, and also the value Reference fills its result with, so a cell it
// skips stays NoData.
constexpr float N = -9999.0f;
constexpr double kCell = 30.0;

// The defaults equal the fallbacks the command puts on its form, so Numbers{} stands for an
// unconfigured run.
struct Numbers {
    double cells = 5, smooth = 10, sharp = 10;
};

// The reconditioning by its steps, every nearest cell found by a scan over all candidates in
// row-major order (the first of equally near ones stays); `raiseAnswer` is the answer to the
// question about negative elevations.
Grid<double> Reference(const Grid<float>& d, const Grid<std::int32_t>& streams, const Numbers& n,
                       bool raiseAnswer, bool integer)
{
    const std::int64_t rows = d.Rows(), cols = d.Cols();
    // The buffer in map units, less half a cell: 2.5 cells give 75 - 15 = 60, exactly two cells,
    // and 5 cells give 135. With 0 cells the -15 is cut to 0, which leaves the stream cells alone,
    // at distance 0.
    const double b = std::max(n.cells * kCell - kCell / 2, 0.0);
    double maximum = -std::numeric_limits<double>::infinity();
    for (std::int64_t i = 0; i < d.CellCount(); ++i)
        if (!d.IsNoData(i))
            maximum = std::max(maximum, double(d[i]));
    // A grid with no elevation above 0 is lifted for the calculation and lowered again at the end;
    // its highest cell then stands at smooth + sharp + 1. Dem lowered by 200 has its maximum at
    // -25.5, so with drops of 10 and 10 the lift is 46.5 and that cell comes to 21. The lift
    // matters for the result because the truncations below work on lifted values.
    const double raise = maximum <= 0 ? n.smooth + n.sharp + std::abs(maximum) + 1 : 0;
    auto elevation = [&](std::int64_t i) { return double(d[i]) + raise; };
    auto nearest = [&](std::int64_t i, const std::vector<std::int64_t>& candidates) {
        std::int64_t best = -1;
        double bestDistance = 0;
        for (std::int64_t k : candidates) {
            // Index / cols is the row and index % cols the column, so the distance runs between
            // cell centres in map units, like b.
            const double distance =
                std::hypot(double(i / cols - k / cols), double(i % cols - k % cols)) * kCell;
            if (best < 0 || distance < bestDistance)
                best = k, bestDistance = distance;
        }
        return std::pair{best, bestDistance};
    };
    // Neither list may end up empty: nearest would return -1, which elevation would then use as an
    // index. A stream cell over a hole of the elevation grid does not count as one.
    std::vector<std::int64_t> streamCells, outsideCells;
    for (std::int64_t i = 0; i < d.CellCount(); ++i)
        if (!d.IsNoData(i) && !streams.IsNoData(i))
            streamCells.push_back(i);
    // The same test as in the main loop, so a cell with data is either inside the buffer or a
    // candidate for its outer edge. It needs the finished streamCells.
    for (std::int64_t i = 0; i < d.CellCount(); ++i)
        if (!d.IsNoData(i) && nearest(i, streamCells).second > b)
            outsideCells.push_back(i);
    Grid<double> a(cols, rows, N, N);
    double smallest = std::numeric_limits<double>::infinity();
    for (std::int64_t i = 0; i < d.CellCount(); ++i) {
        if (d.IsNoData(i))
            continue;
        const auto [s, vd] = nearest(i, streamCells);
        if (vd > b) {
            // Outside the buffer the raw value is copied without lift or rounding.
            a[i] = d[i];
        } else {
            // The elevation at the nearest stream cell after the smooth drop, with its fraction
            // cut off; a negative drop raises it.
            const double va = std::trunc(elevation(s) - n.smooth);
            const auto [o, bd] = nearest(i, outsideCells);
            const double ba = std::trunc(elevation(o));
            // A straight line from va at the stream to ba at the nearest cell outside. With va -3,
            // ba 40, and 30 to go either way, y is -3 + 43 / 60 * 30 = 18.5. The divisor cannot be
            // 0, since a cell inside the buffer is not among outsideCells and lies at least one
            // cell away from them.
            double y = va + (ba - va) / (bd + vd) * vd;
            if (!streams.IsNoData(i))
                y -= n.sharp;
            // Rounded to float because the command writes Float32 cells; a double would differ in
            // its last digits.
            a[i] = float(y - raise);
        }
        // Covers the cells outside the buffer too, so a raw grid that is negative there also leads
        // to the raise.
        smallest = std::min(smallest, a[i]);
    }
    for (std::int64_t i = 0; i < a.CellCount(); ++i) {
        if (a.IsNoData(i))
            continue;
        // The amount is a whole number and leaves the lowest cell between 10 and 11. It can be
        // applied only in this second pass, when smallest is known for the whole grid.
        if (smallest < 0 && raiseAnswer)
            a[i] = float(a[i] + std::abs(std::floor(smallest) - 10));
        // Cut toward zero after any raise, so an unraised -3.5 becomes -3.
        if (integer)
            a[i] = std::trunc(a[i]);
    }
    return a;
}

class DEMAgreeCommand : public testing_support::DemPreparationTest
{
  protected:
    // A valley along row 6 falling to the east, 13 rows of 16 cells, with a hole; lowered by
    // `shift`.
    static Grid<float> Dem(float shift = 0)
    {
        Grid<float> dem(16, 13, 0, N);
        // The ground rises 4 per row away from row 6 and falls 1.5 per column; the last term adds
        // an uneven 0 to 0.75. Cell (6,15) is 150 - 22.5 + 0.625 = 128.125. Every term is a
        // multiple of 0.125, which float holds exactly, so a shift of 200 brings in no rounding.
        for (std::int64_t r = 0; r < 13; ++r)
            for (std::int64_t c = 0; c < 16; ++c)
                dem(r, c) = float(150 + 4 * std::abs(double(r - 6)) - 1.5 * double(c)) +
                            0.125f * float((r * 5 + c * 3) % 7) - shift;
        // The hole lets the comparison show that a cell without data stays so and is not taken as
        // a nearest cell.
        dem(3, 12) = N;
        return dem;
    }
    // The mapped stream: off the valley floor for a stretch, so that the burning moves it.
    static std::vector<geo::Geometry> Stream()
    {
        return {Line({AtCell(5.3, 0.2), AtCell(5.1, 6.6), AtCell(8.2, 11.4), AtCell(7.7, 15.6)}),
                Line({AtCell(0.3, 9.1), AtCell(6.6, 9.2)})};
    }

    void RunAgree(const Numbers& n)
    {
        // Set up before Run, since the form shows while Run is under way. The typed texts replace
        // those the command itself has put into the boxes.
        ui().WhenFormShows("frmDEMAgree")
            .Choose("cboInputs(1)", "AgreeStream")
            .Type("txtBuffer", platform::com::FormatDouble(n.cells))
            .Type("txtSmooth", platform::com::FormatDouble(n.smooth))
            .Type("txtSharp", platform::com::FormatDouble(n.sharp))
            .Press("cmdOK");
        Run("clsDEMAgree");
    }

    // The cells the stream lines take on the raw grid's lattice.
    Grid<std::int32_t> StreamCells(const std::vector<geo::Geometry>& shapes)
    {
        // Reads the lattice from the stored grid, so AddGrid("RawDEM", ...) must have come first.
        const auto env = analysis::AnalysisEnvironment::FromGrid(
            platform::raster::RasterDataset::Open(Folder() / "input" / "RawDEM.tif").Geometry());
        std::vector<analysis::VectorPolyline> lines;
        for (const auto& shape : shapes) {
            // One empty part, filled below from the shape's first part; the shapes here have no
            // other. All lines may share the same number because Reference asks only whether a
            // cell has data.
            analysis::VectorPolyline line{{{}}, 1, 1};
            for (const auto& p : shape.Parts()[0])
                line.parts[0].push_back({p.x, p.y});
            lines.push_back(line);
        }
        // std::get throws if the conversion gives another cell type than Int32, which fails the
        // test.
        return std::get<Grid<std::int32_t>>(
            analysis::PolylinesToRaster(lines, analysis::FeatureValue::ObjectId, env));
    }
};

TEST_F(DEMAgreeCommand, EqualsTheMethodsStepsWithTheNearestCellsFoundByAScan)
{
    struct Case {
        const char* name;
        Numbers numbers;
        float shift; // the grid lowered by it; at 200 its largest elevation is below 0
        // The message boxes expected, in order. More than one means that the question about
        // negative elevations comes up and needs an answer.
        std::vector<std::string> messages;
    };
    const std::string negative =
        "The resulting Agree DEM contains negative elevation values.\nThis will cause problems "
        "if filling sinks.\nDo you want to raise the DEM so there are no negative elevations?";
    const std::string notRaised = "The Agree DEM was not raised!\nRemember to eliminate the "
                                  "negative values before using this DEM for filling!";
    const std::string done = "DEM Reconditioning (AGREE) processing successfully completed!";
    const std::vector<Case> cases = {
        {"the defaults", {}, 0, {done}},
        {"a buffer of 2.5 cells, exactly 2 cells wide", {2.5, 4, 1.5}, 0, {done}},
        {"no buffer: the stream cells alone", {0, 3, 2}, 0, {done}},
        {"a negative smooth drop raises", {3, -6, 2}, 0, {done}},
        {"a grid below 0, not raised again", {4, 10, 10}, 200, {negative, notRaised, done}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores its own grid under the same name, so the layers and the file of the
        // case before must be gone first.
        app().Document()->FocusMap()->ClearLayers();
        std::filesystem::remove(Folder() / "input" / "RawDEM.tif");
        AddGrid("RawDEM", Dem(c.shift));
        AddFeatures("AgreeStream", geo::GeometryType::Polyline, Stream());
        // The answer is queued before the run, because the question appears in the middle of it.
        if (c.messages.size() > 1)
            ui().AnswerMessageBox(platform::ui::kNo, negative);
        RunAgree(c.numbers);
        ASSERT_EQ(Messages(), c.messages);
        const auto written = OutputGrid("AgreeDEM");
        EXPECT_EQ(written.Type(), platform::raster::CellType::Float32);
        EXPECT_EQ(
            written.Geometry(),
            platform::raster::RasterDataset::Open(Folder() / "input" / "RawDEM.tif").Geometry());
        const auto agree = written.ReadAs<float>();
        // The answer is No wherever the question comes up in these cases, hence false for
        // raiseAnswer.
        const auto expected =
            Reference(Dem(c.shift), StreamCells(Stream()), c.numbers, false, false);
        EXPECT_TRUE(testing_support::SameCells(agree, expected));
        EXPECT_TRUE(
            testing_support::ReadByGdalAs(written, agree, Folder() / "input" / "RawDEM.tif"));
        // Outside the buffer the raw grid stays, bit for bit, and inside it something changed.
        const auto raw = Dem(c.shift);
        int inside = 0;
        // The count shows just that some cell changed. That the cells outside the buffer keep
        // their values follows from the comparison with Reference, which copies them.
        for (std::int64_t i = 0; i < raw.CellCount(); ++i)
            if (!raw.IsNoData(i) && agree[i] != raw[i])
                ++inside;
        EXPECT_GT(inside, 0);
        EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
        ForgetOutput("AgreeDEM");
    }
}

TEST_F(DEMAgreeCommand, NegativeElevationsAreRaisedAtTheUsersWordAndIntegerGridsStayInteger)
{
    // Streams on a floor at 6.5: the stream cells come to Int(6.5 - 10) - 0.5 = -3.5.
    Grid<std::int16_t> flat(16, 13, 40, -1);
    // The integer twin of the floor below: its stream cells come to trunc(7 - 10) - 0.5 = -3.5 as
    // well, so the question appears for both grids.
    for (std::int64_t c = 0; c < 16; ++c)
        flat(5, c) = flat(6, c) = 7;
    Grid<float> floor(16, 13, 40, N);
    for (std::int64_t c = 0; c < 16; ++c)
        floor(5, c) = floor(6, c) = 6.5f;
    const std::vector<geo::Geometry> along{Line({AtCell(5.2, 0.1), AtCell(5.2, 15.8)})};
    const std::string question =
        "The resulting Agree DEM contains negative elevation values.\nThis will cause problems "
        "if filling sinks.\nDo you want to raise the DEM so there are no negative elevations?";
    // Two cells make a buffer of 45, which takes in the rows next to the stream at distance 30 but
    // not those at 60.
    const Numbers numbers{2, 10, 0.5};
    {
        SCOPED_TRACE("minimum -3.5, answered Yes");
        AddGrid("RawDEM", floor);
        AddFeatures("AgreeStream", geo::GeometryType::Polyline, along);
        ui().AnswerMessageBox(platform::ui::kYes, question);
        RunAgree(numbers);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{
                      question,
                      "The Agree DEM was raised 14 vertical units.\nRemember to use the original "
                      "DEM for parameter extraction!",
                      "DEM Reconditioning (AGREE) processing successfully completed!"}));
        const auto agree = OutputGrid("AgreeDEM").ReadAs<float>();
        float smallest = std::numeric_limits<float>::infinity();
        for (std::int64_t i = 0; i < agree.CellCount(); ++i)
            smallest = std::min(smallest, agree[i]);
        // The lowest cell, -3.5, plus the 14 announced in the message.
        EXPECT_EQ(smallest, 10.5f);
        EXPECT_TRUE(testing_support::SameCells(
            agree, Reference(floor, StreamCells(along), numbers, true, false)));
        ForgetOutput("AgreeDEM");
    }
    {
        SCOPED_TRACE("an integer grid");
        app().Document()->FocusMap()->ClearLayers();
        std::filesystem::remove(Folder() / "input" / "RawDEM.tif");
        AddGrid("RawDEM", flat);
        AddFeatures("AgreeStream", geo::GeometryType::Polyline, along);
        ui().AnswerMessageBox(platform::ui::kNo, question);
        RunAgree(numbers);
        // The integer notice comes after the answer, which shows that the raise is settled before
        // the fractions are dropped.
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{
                      question,
                      "The Agree DEM was not raised!\nRemember to eliminate the negative values "
                      "before using this DEM for filling!",
                      "The AgreeDEM will be generated as integer\nYou may lose some of the "
                      "smoothening depending upon the buffer/drop ratio!",
                      "DEM Reconditioning (AGREE) processing successfully completed!"}));
        const auto written = OutputGrid("AgreeDEM");
        // The result is Int32 although the input grid is Int16.
        EXPECT_EQ(written.Type(), platform::raster::CellType::Int32);
        // Reference takes float elevations. Copying the cells is enough, as flat has no NoData
        // cell and 7 and 40 are exact in float.
        Grid<float> asFloat(16, 13, 0, N);
        for (std::int64_t i = 0; i < flat.CellCount(); ++i)
            asFloat[i] = flat[i];
        EXPECT_TRUE(testing_support::SameCells(
            written.ReadAs<std::int32_t>(),
            Reference(asFloat, StreamCells(along), numbers, false, true)));
    }
}

TEST_F(DEMAgreeCommand, StreamsThatBurnNothingOrEverythingAreRefused)
{
    struct Case {
        const char* name;
        std::vector<geo::Geometry> streams;
        double cells;
        std::string message;
    };
    // The first stream runs above the northern edge and meets no cell. In the second case the
    // buffer is 40 * 30 - 15 = 1185, while the two farthest cells of the 13 x 16 grid are about
    // 576 apart, so no cell is left outside.
    const std::vector<Case> cases = {
        {"streams beside the grid",
         {Line({AtCell(-4.5, 2.2), AtCell(-2.5, 9.3)})},
         5,
         "DEMAgreeWk:20003:The streams of AgreeStream cross no cell of RawDEM that has data."},
        {"a buffer over every cell", Stream(), 40,
         "DEMAgreeWk:20003:The buffer around the streams of AgreeStream covers every cell of "
         "RawDEM that has data, and leaves none outside to blend into."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().Document()->FocusMap()->ClearLayers();
        std::filesystem::remove(Folder() / "input" / "RawDEM.tif");
        AddGrid("RawDEM", Dem());
        AddFeatures("AgreeStream", geo::GeometryType::Polyline, c.streams);
        RunAgree({c.cells, 10, 10});
        // The worker's own message comes first, then the driver's closing text for a failed run.
        EXPECT_EQ(Messages(), (std::vector<std::string>{
                                  c.message, "Error occurred while DEM Reconditioning (AGREE)!"}));
        // The error comes before the output is written, so neither a layer nor a file may appear.
        EXPECT_FALSE(MapLayer("AgreeDEM"));
        EXPECT_FALSE(std::filesystem::exists(Folder() / "AgreeDEM.tif"));
    }
}

TEST_F(DEMAgreeCommand, DebugAddsTheIntermediateGridsAfterTheResult)
{
    // Set before the run, as the worker looks up the setting while it computes.
    ASSERT_TRUE(
        Manager()->SetProgramParam(shell::Quellith9Context::Instance().sConfigName, "Debug", "1"));
    AddGrid("RawDEM", Dem());
    AddFeatures("AgreeStream", geo::GeometryType::Polyline, Stream());
    // With the default drops of 10 and 10 the valley, nowhere below 128, stays well above 0; so no
    // question about negative elevations adds to the messages.
    RunAgree({});
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u); // the layer listing, then the closing text
    EXPECT_EQ(messages[1], "DEM Reconditioning (AGREE) processing successfully completed!");
    std::vector<std::string> names;
    for (const auto& layer : app().Document()->FocusMap()->AllLayers())
        names.push_back(layer->Name());
    // The map lists its layers from the top: the last added first.
    EXPECT_EQ(names, (std::vector<std::string>{"Agree", "SharpDEM", "SmoothDEM", "SmoothMod",
                                               "BuffEucAlloc", "BuffEucDist", "BuffElv",
                                               "VectEucAlloc", "VectEucDist", "Smooth", "AgreeDEM",
                                               "AgreeStream", "RawDEM"}));
    // The last one is the result as written.
    EXPECT_TRUE(testing_support::SameCells(OutputGrid("Agree").ReadAs<float>(),
                                           OutputGrid("AgreeDEM").ReadAs<float>()));
}

} // namespace
} // namespace tools::terrain
