/*
 * Runs the sink filling command end to end on small grids and compares the grid it writes with
 * expected cells written by hand, with a direct call of the platform's Fill and, for a full fill,
 * with a drainage search of its own. Each test adds its layers, scripts the answers to the form
 * frmFillSink, runs clsFillSinks and then reads the messages and the layer NerinDEM. The script
 * has to be in place before Run, because the form shows during the run. Cases of one test share a
 * fixture, so a case must clear what the one before it left.
 */
#include "platform/analysis/Fill.h"
#include "platform/raster/Grid.h"
#include "platform/sys/TemporaryFiles.h"
#include "tools/terrain/DemPreparationTestFixture.h"

#include <deque>
#include <gtest/gtest.h>
#include <set>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;
using testing_support::AtCell;

// Serves both as a cell value and as the NoData argument of the float grids, so a cell written as
// N reads as having no data.
constexpr float N = -9999.0f;

class FillSinksCommand : public testing_support::DemPreparationTest
{
  protected:
    // A plateau at 10 draining to the grid's edge and to a NoData cell, with pits 1.9, 2 and 2.1
    // deep (rows 1, cols 1, 3, 5) and a basin 6 deep (rows 3 to 5, cols 2 to 6) holding a pit
    // 3 deeper than the basin's floor at 7 and one 0.5 deeper.
    static Grid<float> Dem()
    {
        // The heights 10 and 8 are exact in a float, so the pit at row 1, col 3 is exactly 2 deep
        // and tests the threshold's own value. The pits of 8.1 and 7.9 lie clearly on either side
        // of it, so their rounding does not matter.
        return Grid<float>::FromRows({{10, 10, 10, 10, 10, 10, 10, 10, 10},
                                      {10, 8.1f, 10, 8, 10, 7.9f, 10, 10, 10},
                                      {10, 10, 10, 10, 10, 10, 10, 10, 10},
                                      {10, 10, 7, 7, 7, 7, 7, 10, 10},
                                      {10, 10, 7, 4, 7, 6.5f, 7, 10, N},
                                      {10, 10, 7, 7, 7, 7, 7, 10, 10},
                                      {10, 10, 10, 10, 10, 10, 10, 10, 10}},
                                     N);
    }

    // Cells of the output that the check drains to the grid's edge or to a NoData cell along
    // 8-neighbours of equal or lower elevation.
    static Grid<std::uint8_t> Draining(const Grid<float>& z)
    {
        // A cell is marked when it is queued, not when it is taken out, so it enters the queue at
        // most once and the search ends. NoData cells keep 0.
        Grid<std::uint8_t> reached(z.Geometry(), 0);
        std::deque<std::pair<std::int64_t, std::int64_t>> queue;
        // A cell on the grid's border has a neighbour outside the grid and so counts as an outlet.
        // Inside, the cells at col 7 of rows 3 to 5 count too, because they touch the NoData cell
        // at row 4, col 8.
        auto outlet = [&](std::int64_t r, std::int64_t c) {
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if (!z.Contains(r + dr, c + dc) || z.IsNoData(r + dr, c + dc))
                        return true;
            return false;
        };
        for (std::int64_t r = 0; r < z.Rows(); ++r)
            for (std::int64_t c = 0; c < z.Cols(); ++c)
                if (!z.IsNoData(r, c) && outlet(r, c)) {
                    reached(r, c) = 1;
                    queue.emplace_back(r, c);
                }
        // The search climbs from the outlets: a neighbour joins when it is at least as high as the
        // cell it is reached from, so its way back never rises. The pit of 8 is not reached from
        // its rim, as 8 >= 10 fails. Equal heights must pass, or the flats that filling leaves
        // would count as undrained.
        while (!queue.empty()) {
            const auto [r, c] = queue.front();
            queue.pop_front();
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const std::int64_t rr = r + dr, cc = c + dc;
                    if (z.Contains(rr, cc) && !z.IsNoData(rr, cc) && !reached(rr, cc) &&
                        z(rr, cc) >= z(r, c)) {
                        reached(rr, cc) = 1;
                        queue.emplace_back(rr, cc);
                    }
                }
        }
        return reached;
    }
};

// Both cases use the same surface and the same two sink polygons. With nothing selected both
// polygons keep their pits; with a selection only the selected one does.
TEST_F(FillSinksCommand, FillsAllOrUpToTheThresholdAndKeepsTheSelectedSinks)
{
    AddGrid("DEM", Dem());
    // Sink polygons over the pits of rows 1, cols 1 and 3; only the second is selected.
    const auto sinks = AddFeatures("SinkPoly", platform::geometry::GeometryType::Polygon,
                                   {Box(1, 1, 1, 1), Box(1, 3, 1, 3)});
    // The numbers in selected are feature ids that start at 1, so {2} means the polygon over row
    // 1, col 3. An empty list clears the selection.
    struct Case {
        const char* name;
        const char* threshold; // nothing: Fill All
        std::vector<std::int64_t> selected;
        Grid<float> expected;
    };
    // In the first case the pits of 8.1 and 8 stay because both polygons apply, while the pit of
    // 7.9 and the whole basin rise to 10. In the second the pit of 8.1 fills, as its polygon is
    // not selected, and the pit of 8 stays though its depth is within the threshold.
    const std::vector<Case> cases = {
        {"fill all",
         nullptr,
         {},
         Grid<float>::FromRows({{10, 10, 10, 10, 10, 10, 10, 10, 10},
                                {10, 8.1f, 10, 8, 10, 10, 10, 10, 10},
                                {10, 10, 10, 10, 10, 10, 10, 10, 10},
                                {10, 10, 10, 10, 10, 10, 10, 10, 10},
                                {10, 10, 10, 10, 10, 10, 10, 10, N},
                                {10, 10, 10, 10, 10, 10, 10, 10, 10},
                                {10, 10, 10, 10, 10, 10, 10, 10, 10}},
                               N)},
        // Depths 1.9 and 2 fill, 2.1 stays; in the basin the pit 0.5 deep fills to the floor,
        // the pit 3 deep and the basin itself stay.
        {"threshold 2, one sink selected",
         "2",
         {2},
         Grid<float>::FromRows({{10, 10, 10, 10, 10, 10, 10, 10, 10},
                                {10, 10, 10, 8, 10, 7.9f, 10, 10, 10},
                                {10, 10, 10, 10, 10, 10, 10, 10, 10},
                                {10, 10, 7, 7, 7, 7, 7, 10, 10},
                                {10, 10, 7, 4, 7, 7, 7, 10, N},
                                {10, 10, 7, 7, 7, 7, 7, 10, 10},
                                {10, 10, 10, 10, 10, 10, 10, 10, 10}},
                               N)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer is made once, before the loop, so the selection is set in every case, also
        // when it is empty; otherwise it would carry over.
        sinks->SetSelection(c.selected);
        // Held by reference so that later steps join the same script, with the press of cmdOK
        // last. Without a threshold the form's own default choice is what gets tested.
        auto& script = ui().WhenFormShows("frmFillSink").Choose("cboInputs(1)", "SinkPoly");
        if (c.threshold)
            script.Select("radThreshold").Type("txtFillLimit", c.threshold);
        script.Press("cmdOK");
        Run("clsFillSinks");
        ASSERT_EQ(Messages(),
                  std::vector<std::string>{"Fill sinks operation successfully completed!"});
        const auto written = OutputGrid("NerinDEM");
        EXPECT_EQ(written.Type(), platform::raster::CellType::Float32);
        const auto filled = written.ReadAs<float>();
        EXPECT_TRUE(testing_support::SameCells(filled, c.expected));
        EXPECT_TRUE(testing_support::ReadByGdalAs(written, filled, Folder() / "input" / "DEM.tif"));
        // Everything the sinks do not keep is Fill of the input, cell for cell.
        auto reference = Dem();
        // The 2 repeats the text typed into the form, so a case with another threshold needs this
        // value changed as well. Fill works in place on the fresh copy of the surface.
        platform::analysis::Fill(reference, c.threshold ? std::optional<double>(2) : std::nullopt);
        // The kept cells (row 1, cols 1 and 3) are the input's.
        const std::set<std::int64_t> kept =
            c.selected.empty() ? std::set<std::int64_t>{10, 12} : std::set<std::int64_t>{12};
        // Cells are numbered row by row over 9 columns, so row 1, col 1 is 1 * 9 + 1 = 10 and row
        // 1, col 3 is 1 * 9 + 3 = 12.
        for (std::int64_t i = 0; i < reference.CellCount(); ++i)
            if (!kept.count(i)) {
                EXPECT_EQ(filled.IsNoData(i), reference.IsNoData(i));
                if (!reference.IsNoData(i)) {
                    EXPECT_EQ(filled[i], reference[i]) << i;
                }
            }
        // Only a full fill promises that every cell drains, apart from the kept pits and NoData.
        // With a threshold the basin at 7 stays closed behind its rim at 10, so the search would
        // rightly not reach it.
        if (!c.threshold) {
            const auto draining = Draining(filled);
            for (std::int64_t i = 0; i < filled.CellCount(); ++i)
                EXPECT_EQ(draining[i] == 1, !filled.IsNoData(i) && !kept.count(i)) << i;
        }
        // The next case writes a grid of the same name, so this one has to go first.
        ForgetOutput("NerinDEM");
        // Checked inside the loop, so a temporary that stays registered fails the case that left
        // it.
        EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
    }
}

// No sink layer and no threshold are given, so this also covers a run on the form's defaults.
TEST_F(FillSinksCommand, AnIntegerGridStaysOfItsCellType)
{
    // The cells of 2 and 3 touch and form one sink, whose lowest way out is the rim at 9, so both
    // rise to 9.
    AddGrid("DEM", Grid<std::int16_t>::FromRows({{9, 9, 9, 9}, {9, 2, 3, 9}, {9, 9, 9, 9}}, -1));
    ui().WhenFormShows("frmFillSink").Press("cmdOK");
    Run("clsFillSinks");
    ASSERT_EQ(Messages(), std::vector<std::string>{"Fill sinks operation successfully completed!"});
    const auto written = OutputGrid("NerinDEM");
    EXPECT_EQ(written.Type(), platform::raster::CellType::Int16);
    EXPECT_TRUE(testing_support::SameCells(
        written.ReadAs<std::int16_t>(),
        Grid<std::int16_t>::FromRows({{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}, -1)));
}

TEST_F(FillSinksCommand, InputsThatCannotBeUsedStopTheRunAndWriteNothing)
{
    // The setUp function builds the map of its case, and message is only the beginning of the
    // first message expected, since the text may go on with a reason from the projection.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a grid without data",
         [&] {
             AddGrid("DEM", Grid<float>::FromRows({{N, N}, {N, N}}, N));
         },
         "FillSinksWk:20003:The layer DEM holds no cell with data, so there is nothing to work "
         "on."},
        // Map coordinates of the grid taken for degrees: no latitude of 4000000 projects.
        {"sink polygons that do not project into the grid's system",
         [&] {
             AddGrid("DEM", Dem());
             AddFeatures("SinkPoly", platform::geometry::GeometryType::Polygon, {Box(1, 1, 1, 1)},
                         4326);
         },
         "FillSinksWk:20003:The layer SinkPoly cannot be used: its feature 1 cannot be "
         "projected into the system of the grid: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the layers of the case before, so that two layers named DEM never stand in the
        // map together.
        app().Document()->FocusMap()->ClearLayers();
        c.setUp();
        auto& script = ui().WhenFormShows("frmFillSink");
        // The grid without data comes with no sink layer, so there is nothing to choose in that
        // case.
        if (MapLayer("SinkPoly"))
            script.Choose("cboInputs(1)", "SinkPoly");
        script.Press("cmdOK");
        Run("clsFillSinks");
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 2u) << messages[0];
        EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message);
        EXPECT_EQ(messages[1], "Error occurred while filling sinks!");
        // A failed run must leave neither a layer in the map nor a file in the folder; each is
        // checked, as one could remain without the other.
        EXPECT_FALSE(MapLayer("NerinDEM"));
        EXPECT_FALSE(std::filesystem::exists(Folder() / "NerinDEM.tif"));
    }
}

} // namespace
} // namespace tools::terrain
