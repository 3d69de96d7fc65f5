/*
 * Checks how an AnalysisEnvironment, alone or with input grids, settles on one output lattice, and
 * how AlignToEnvironment and the operators use it. Small grids are built from rows, placed on the
 * map with At() and passed as GridRefs; the resulting geometry, cells or error text is then
 * compared with values worked out by hand. Default environments sit on a stack inside the
 * AnalysisContext singleton, which the tests share, so the fixture clears it around them. An
 * origin is a grid's north-west corner unless southUp is set.
 */
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridPrinter.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace
{

using platform::Error;
using platform::analysis::AlignToEnvironment;
using platform::analysis::AnalysisContext;
using platform::analysis::AnalysisEnvironment;
using platform::analysis::DefaultEnvironment;
using platform::raster::AnyGrid;
using Envelope = platform::raster::Extent;
using platform::analysis::GridRef;
using platform::analysis::ScopedDefaultEnvironment;
using platform::raster::Grid;
using platform::raster::GridGeometry;

// Resetting on both sides keeps a default left by one test from changing the lattice in the next.
// A ScopedDefaultEnvironment local to a test body is destroyed before TearDown runs, so it still
// finds the stack it pushed onto.
class AnalysisEnvironmentTest : public testing::Test
{
  protected:
    void SetUp() override { AnalysisContext::Instance().Reset(); }
    void TearDown() override { AnalysisContext::Instance().Reset(); }
};

// Takes the grid by value and replaces only its placement: the column and row counts are read back
// from the grid, so the geometry keeps matching the stored cells. A 2 x 2 grid placed with (0, 20,
// 10) covers x 0 to 20 and y 0 to 20.
template <class T> Grid<T> At(Grid<T> grid, double originX, double originY, double cellSize)
{
    grid.SetGeometry({originX, originY, cellSize, grid.Cols(), grid.Rows()});
    return grid;
}

TEST_F(AnalysisEnvironmentTest, InputsThatTheEnvironmentCannotCombineAreRefusedByName)
{
    const auto dem = At(Grid<float>::FromRows({{1, 2}, {3, 4}}), 0, 20, 10);
    // One cell of 20 covers the same square as the four cells of dem, so the cell size is the only
    // difference in that case.
    const auto coarse = At(Grid<float>::FromRows({{1}}), 0, 20, 20);
    // Same cell size and shape as dem but one column further east, which leaves the extent as the
    // only conflict.
    const auto shifted = At(Grid<float>::FromRows({{1, 2}, {3, 4}}), 10, 20, 10);
    struct Case {
        const char* name;
        AnalysisEnvironment env;
        std::vector<GridRef> inputs;
        std::string message;
    };
    AnalysisEnvironment zeroCell;
    // A cell size of 0 is still a value that was set, so it has to be refused even though dem
    // could supply 10.
    zeroCell.cellSize = 0.0;
    AnalysisEnvironment emptyExtent;
    // West and east are both 5, so the extent has no width although it is 5 high.
    emptyExtent.extent = Envelope{5, 5, 5, 10};
    // The first input is the one the others are measured against, and the message names the later
    // one first. A GridRef without a name is reported by its position counted from 1, as in "input
    // raster 2".
    const Case cases[] = {
        {"cell sizes differ",
         {},
         {GridRef(dem, "RawDEM"), GridRef(coarse, "WeightGrid")},
         "The raster WeightGrid has cell size 20, which differs from 10 of RawDEM; set the "
         "analysis environment's cell size to combine them."},
        {"extents differ",
         {},
         {GridRef(dem), GridRef(shifted)},
         "The raster input raster 2 does not cover the same cells as input raster 1; set the "
         "analysis environment's extent to combine them."},
        {"nothing gives a lattice",
         {},
         {},
         "The analysis environment sets no cell size and extent, and no input raster gives them."},
        {"zero cell size",
         zeroCell,
         {GridRef(dem)},
         "The analysis environment's cell size 0 is not a positive number."},
        {"empty extent",
         emptyExtent,
         {GridRef(dem)},
         "The analysis environment's extent is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.env.Lattice(c.inputs);
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Description(), c.message);
            EXPECT_EQ(e.Source(), "AnalysisEnvironment");
        }
    }
}

TEST_F(AnalysisEnvironmentTest, ExtentsAreSnappedOutwardToTheReferenceLattice)
{
    const GridGeometry reference{100, 200, 10, 5, 5};
    const auto env = AnalysisEnvironment::FromGrid(reference, "WKT", Envelope{112, 135, 147, 188});
    EXPECT_EQ(*env.cellSize, 10);
    EXPECT_EQ(env.outputSpatialReference, "WKT");
    // Each side moves outward to the next cell edge counted from (100, 200) in steps of 10: west
    // 112 to 110, south 135 to 130, east 147 to 150, north 188 to 190. That gives 40 / 10 = 4
    // columns and 60 / 10 = 6 rows.
    EXPECT_EQ(*env.extent, (Envelope{110, 130, 150, 190}));
    EXPECT_EQ(env.Lattice(), (GridGeometry{110, 190, 10, 4, 6}));

    // A coarser cell size keeps the snap raster's corners as anchor.
    AnalysisEnvironment coarse = env;
    // The extent is snapped again, in steps of 20 from (100, 200). West 110 falls back to 100 and
    // east 150 goes out to 160, giving 3 columns; north 190 goes up to 200 and south 130 down to
    // 120, giving 4 rows.
    coarse.cellSize = 20;
    EXPECT_EQ(coarse.Lattice(), (GridGeometry{100, 200, 20, 3, 4}));

    // Without an environment the inputs' own lattice is used.
    const Grid<float> grid(GridGeometry{1, 2, 0.5, 3, 4});
    EXPECT_EQ(AnalysisEnvironment{}.Lattice(std::vector<GridRef>{grid}), grid.Geometry());
}

TEST_F(AnalysisEnvironmentTest, AGridsOwnCellsStayItsOwnWhateverTheirShapeAndRowOrder)
{
    struct Case {
        const char* name;
        GridGeometry geometry;
    };
    // The origin is no multiple of the cell size (3999910 = 133330 * 30 + 10), so snapping to
    // multiples of 30 instead of to the grid's own edges would move the cells.
    GridGeometry southUp{500000, 3999910, 30, 4, 3};
    southUp.southUp = true; // the file's origin is its south edge
    southUp.originY = 3999910;
    // Width and height differ by less than a millionth of a degree; the lattice has to keep both
    // exactly and not treat the cells as square.
    GridGeometry geographic{-105, 40, 0.083334105, 0.083333333, 4, 3};
    geographic.ellipsoid = platform::raster::Ellipsoid{};
    // In the first case 410985 / 30 is 13699.5, so a lattice counted from zero would lie half a
    // cell off.
    for (const Case& c : {Case{"30 x 10", GridGeometry{410985, 4400020, 30, 10, 4, 3}},
                          Case{"5 minutes", geographic}, Case{"south-up", southUp}}) {
        SCOPED_TRACE(c.name);
        const Grid<float> grid(c.geometry, 1.f);
        // As the GIS helper sets it from a grid: its cell width and height and its extent.
        AnalysisEnvironment helper;
        helper.SetCellSize(c.geometry.cellWidth, c.geometry.cellHeight);
        helper.extent = platform::analysis::ExtentOf(c.geometry);
        // Both ways of describing the grid must lead back to the same geometry, and aligning the
        // grid to it must leave that geometry unchanged.
        for (const AnalysisEnvironment& env : {helper, AnalysisEnvironment::FromGrid(c.geometry)}) {
            EXPECT_EQ(env.Lattice(std::vector<GridRef>{grid}), c.geometry);
            const auto aligned = AlignToEnvironment(grid, env);
            EXPECT_EQ(platform::raster::GeometryOf(aligned), c.geometry);
        }
    }
    // Cells of other sizes are named with both.
    const Grid<float> wide(GridGeometry{0, 20, 30, 10, 2, 2}),
        square(GridGeometry{0, 20, 10, 2, 2});
    try {
        AnalysisEnvironment{}.Lattice(
            std::vector<GridRef>{GridRef(square, "A"), GridRef(wide, "B")});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "The raster B has cell size 30 x 10, which differs from 10 of A; "
                  "set the analysis environment's cell size to combine them.");
    }
}

TEST_F(AnalysisEnvironmentTest, DefaultsAreStackedAndRestored)
{
    auto& context = AnalysisContext::Instance();
    // With nothing pushed there is no previous default to go back to, which is an error and not a
    // silent no-op.
    EXPECT_THROW(context.RestorePreviousDefault(), Error);
    auto first = AnalysisEnvironment::FromGrid({0, 10, 1, 10, 10});
    first.outputWorkspace = "/tmp/a";
    context.MakeDefault(first);
    {
        AnalysisEnvironment second;
        second.outputWorkspace = "/tmp/b";
        try {
            // The scope pushes second on top of first, making the depth 2. Throwing out of the
            // block shows that its destructor pops the entry during unwinding, before the handler
            // is entered.
            ScopedDefaultEnvironment scope(second);
            EXPECT_EQ(DefaultEnvironment().outputWorkspace, "/tmp/b");
            EXPECT_EQ(context.DefaultDepth(), 2u);
            throw std::runtime_error("failure inside the scope");
        } catch (const std::runtime_error&) {
        }
    }
    // The outer default is back after the exception. Popping it as well leaves depth 0 and an
    // environment with no workspace.
    EXPECT_EQ(DefaultEnvironment().outputWorkspace, "/tmp/a");
    context.RestorePreviousDefault();
    EXPECT_EQ(DefaultEnvironment().outputWorkspace, "");
    EXPECT_EQ(context.DefaultDepth(), 0u);
}

TEST_F(AnalysisEnvironmentTest, AlignmentReadsNearestCellsAndAppliesTheMask)
{
    // 2x2 cells of 10 at (0, 20) read onto 5-unit cells from (-5, 25): a ring of outside cells.
    const auto coarse = At(Grid<std::int32_t>::FromRows({{1, 2}, {3, 4}}), 0, 20, 10);
    AnalysisEnvironment env;
    env.cellSize = 5;
    env.extent = Envelope{-5, -5, 25, 25};
    // Anchors the lattice at (0, 0) with 5-unit steps. The sides -5 and 25 already lie on it, so
    // the extent stays as given and yields 30 / 5 = 6 columns and rows.
    env.snapRaster = GridGeometry{0, 0, 5, 1, 1};
    constexpr std::int32_t N = std::numeric_limits<std::int32_t>::lowest();
    // The output cell in row 1, column 2 has its centre at (7.5, 17.5), inside the coarse cell
    // holding 1; each coarse cell therefore fills a 2 x 2 block. Centres in the outer ring, such
    // as (-2.5, 22.5), hit no input cell and become NoData.
    auto expected = At(Grid<std::int32_t>::FromRows({{N, N, N, N, N, N},
                                                     {N, 1, 1, 2, 2, N},
                                                     {N, 1, 1, 2, 2, N},
                                                     {N, 3, 3, 4, 4, N},
                                                     {N, 3, 3, 4, 4, N},
                                                     {N, N, N, N, N, N}},
                                                    N),
                       -5, 25, 5);
    EXPECT_EQ(AlignToEnvironment(coarse, env), AnyGrid(expected));

    // The mask excludes its NoData cells: here the west half.
    const auto mask = At(Grid<std::uint8_t>::FromRows({{0, 1}, {0, 1}}, 0), -5, 25, 15);
    env.mask = std::make_shared<AnyGrid>(mask);
    // Column 0 was NoData already; columns 1 and 2 lose their 1s and 3s, while the 2s and 4s stay.
    for (std::int64_t r = 0; r < 6; ++r)
        for (std::int64_t c = 0; c < 3; ++c)
            expected(r, c) = N;
    EXPECT_EQ(AlignToEnvironment(coarse, env), AnyGrid(expected));
}

TEST_F(AnalysisEnvironmentTest, OperatorsWorkOnTheDefaultLattice)
{
    const auto a = At(Grid<std::int32_t>::FromRows({{1, 2}, {3, 4}}), 0, 2, 1);
    // A single cell of 2 over the same square as a. With no default set, the differing cell sizes
    // make Plus throw.
    const auto b = At(Grid<std::int32_t>::FromRows({{10}}), 0, 2, 2);
    EXPECT_THROW(platform::analysis::Plus(a, b), Error);
    // With the lattice of a as default, the one cell of b is read for the four output cells, so 10
    // is added to each value of a.
    ScopedDefaultEnvironment scope(AnalysisEnvironment::FromGrid(a.Geometry()));
    const auto sum = platform::analysis::Plus(a, b);
    EXPECT_EQ(sum, AnyGrid(Grid<std::int32_t>::FromRows(
                       {{11, 12}, {13, 14}}, std::numeric_limits<std::int32_t>::lowest())));
}

} // namespace
