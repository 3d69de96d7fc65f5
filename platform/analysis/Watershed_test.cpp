#include "platform/analysis/Basin.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/HydrologyReference_test.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/Sink.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"

#include <gtest/gtest.h>

namespace
{

using platform::Error;
using platform::analysis::Basin;
using platform::analysis::Sink;
using platform::analysis::Watershed;
using platform::raster::Grid;
namespace reference = platform::analysis::reference;
using Codes = Grid<std::uint8_t>;
using Ids = Grid<std::int32_t>;
constexpr std::int32_t N = std::numeric_limits<std::int32_t>::lowest();

TEST(Watershed, BadInputGivesErrorsNamingTheRaster)
{
    const Codes dir = Codes::FromRows({{1, 0}});
    const auto floats = Grid<float>::FromRows({{1.f, 2.f}});
    try {
        Watershed(dir, {floats, "pour"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "Watershed: pour has floating-point cells; seeds must be integers.");
    }
    EXPECT_THROW(Watershed(dir, Ids::FromRows({{1}, {2}})), Error);
    EXPECT_THROW(Watershed(Codes::FromRows({{1, 16}}), Ids::FromRows({{N, N}}, N)), Error);
    EXPECT_THROW(Basin(Codes::FromRows({{1, 16}})), Error);
}

TEST(Watershed, HandCheckedGrids)
{
    // Two seeds on one flow line: each takes what drains to it first; seed 0 is a seed. The
    // cell that flows into the NoData hole reaches no seed.
    const Codes dir = Codes::FromRows({{1, 1, 1, 4}, {64, 255, 16, 0}}, 255);
    EXPECT_EQ(Watershed(dir, Ids::FromRows({{N, 0, N, N}, {N, N, N, 5}}, N)),
              Ids::FromRows({{0, 0, 5, 5}, {0, N, N, 5}}, N));
    // A cell whose flow leaves the grid before reaching a seed is NoData.
    EXPECT_EQ(Watershed(Codes::FromRows({{16, 1, 1}}), Ids::FromRows({{N, N, 3}}, N)),
              Ids::FromRows({{N, 3, 3}}, N));
    // Outlets: off the grid, into NoData, code 0 or an unknown code.
    EXPECT_EQ(Basin(dir), Ids::FromRows({{2, 2, 2, 2}, {2, N, 1, 2}}, N));
    EXPECT_EQ(Basin(Codes::FromRows({{16, 1, 0, 16, 3}})), Ids::FromRows({{1, 2, 2, 2, 3}}, N));
}

TEST(Watershed, EqualsReferenceOnRandomSurfaces)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = platform::testkit::RandomDem(seed, 30, 6, 0.08);
        if (seed % 2)
            platform::analysis::Fill(dem);
        const Codes dir = platform::analysis::FlowDirection(dem);
        Ids seeds(dir.Geometry(), N, N);
        for (std::int64_t i = 0; i < seeds.CellCount(); ++i)
            if ((i * 31 + seed) % 17 == 0)
                seeds[i] = std::int32_t(i % 5);
        ASSERT_EQ(Watershed(dir, seeds), reference::Watershed(dir, seeds));
        // Basins are the watersheds of the outlets, numbered in row-major order.
        Ids outlets(dir.Geometry(), N, N);
        std::int32_t count = 0;
        for (std::int64_t r = 0; r < dir.Rows(); ++r)
            for (std::int64_t c = 0; c < dir.Cols(); ++c) {
                const auto next = reference::Next(dir, r, c);
                if (dir(r, c) != 255 && (!next || dir(next->first, next->second) == 255))
                    outlets(r, c) = ++count;
            }
        ASSERT_EQ(Basin(dir), reference::Watershed(dir, outlets));
    }
}

TEST(Watershed, SameResultOnOneThreadAndMany)
{
    Grid<float> dem = platform::testkit::FractalDem(300, 300, 9);
    platform::analysis::Fill(dem);
    const Codes dir = platform::analysis::FlowDirection(dem);
    Ids one;
    {
        platform::analysis::ThreadCountScope single(1);
        one = Basin(dir);
    }
    // Threads set by the caller: a grid this small gets one thread by itself.
    for (const int threads : {2, 7, 15}) {
        platform::analysis::ThreadCountScope many(threads);
        EXPECT_EQ(one, Basin(dir)) << threads << " threads";
    }
}

// The plain search: a cell is in the watershed when its walk down the codes, inside the window,
// reaches the cell.
Codes ReferenceWatershedOfCell(const Codes& dir, std::int64_t row, std::int64_t col,
                               const platform::analysis::CellWindow& window)
{
    namespace d8 = platform::analysis::d8;
    Codes mask(dir.Geometry(), 0, std::uint8_t(0));
    for (std::int64_t r = 0; r < dir.Rows(); ++r)
        for (std::int64_t c = 0; c < dir.Cols(); ++c) {
            std::int64_t wr = r, wc = c;
            for (std::int64_t step = 0; step <= dir.CellCount(); ++step) {
                if (!window.Contains(wr, wc) || !dir.Contains(wr, wc) || dir.IsNoData(wr, wc))
                    break;
                if (wr == row && wc == col) {
                    mask(r, c) = 1;
                    break;
                }
                const int k = d8::IndexOf(dir(wr, wc));
                if (k < 0)
                    break;
                wr += d8::kRow[std::size_t(k)];
                wc += d8::kCol[std::size_t(k)];
            }
        }
    return mask;
}

TEST(WatershedOfCell, EqualsThePlainSearchOnItsSmallestWindow)
{
    using platform::analysis::CellWindow;
    using platform::analysis::WatershedOfCell;
    auto dem = platform::testkit::FractalDem(60, 45, 3);
    platform::analysis::Fill(dem);
    auto dir = platform::analysis::FlowDirection(dem);
    dir.SetGeometry(platform::raster::GridGeometry(1000, 5000, 30, 20, 60, 45));
    for (std::int64_t i = 0; i < dir.CellCount(); i += 37)
        if (i % 5 == 0)
            dir[i] = 255; // holes of NoData
    dir.SetNoData(std::uint8_t(255));
    const CellWindow whole = CellWindow::Whole(dir.Geometry());
    struct Case {
        std::int64_t row, col;
        CellWindow window;
    };
    std::vector<Case> cases;
    for (std::int64_t i = 0; i < dir.CellCount(); i += 53)
        cases.push_back({i / dir.Cols(), i % dir.Cols(), whole});
    for (std::int64_t i = 0; i < dir.CellCount(); i += 97)
        cases.push_back({i / dir.Cols(), i % dir.Cols(),
                         CellWindow{i / dir.Cols() - 7, i % dir.Cols() - 11, 15, 20}});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.col << " window "
                                        << c.window.row << "," << c.window.col);
        const Codes expected = ReferenceWatershedOfCell(dir, c.row, c.col, c.window);
        CellWindow found;
        const Codes mask = WatershedOfCell(dir, c.row, c.col, c.window, &found);
        if (dir.IsNoData(c.row, c.col)) {
            EXPECT_EQ(mask.CellCount(), 0);
            continue;
        }
        // The mask's window is the smallest holding the watershed, and its geometry says where.
        std::int64_t r0 = dir.Rows(), r1 = -1, c0 = dir.Cols(), c1 = -1;
        for (std::int64_t r = 0; r < dir.Rows(); ++r)
            for (std::int64_t k = 0; k < dir.Cols(); ++k)
                if (expected(r, k) == 1) {
                    r0 = std::min(r0, r), r1 = std::max(r1, r);
                    c0 = std::min(c0, k), c1 = std::max(c1, k);
                }
        ASSERT_EQ(found, (CellWindow{r0, c0, r1 - r0 + 1, c1 - c0 + 1}));
        ASSERT_EQ(mask.Rows(), found.rows);
        ASSERT_EQ(mask.Cols(), found.cols);
        EXPECT_DOUBLE_EQ(mask.Geometry().originX, 1000 + 30.0 * double(c0));
        EXPECT_DOUBLE_EQ(mask.Geometry().originY, 5000 - 20.0 * double(r0));
        for (std::int64_t r = 0; r < dir.Rows(); ++r)
            for (std::int64_t k = 0; k < dir.Cols(); ++k) {
                const bool inside = found.Contains(r, k) && mask(r - r0, k - c0) == 1;
                ASSERT_EQ(inside, expected(r, k) == 1) << r << "," << k;
            }
    }
}

TEST(WatershedOfCell, EndsOnACycleAndIsEmptyOutsideTheWindow)
{
    using platform::analysis::CellWindow;
    using platform::analysis::WatershedOfCell;
    // The two middle cells point at each other; the outer ones flow into them.
    const Codes dir = Codes::FromRows({{1, 1, 16, 16}});
    const Codes mask = WatershedOfCell(dir, 0, 1, CellWindow::Whole(dir.Geometry()));
    EXPECT_EQ(mask, Codes::FromRows({{1, 1, 1, 1}}, 0));
    EXPECT_EQ(WatershedOfCell(dir, 0, 1, CellWindow{0, 2, 1, 2}).CellCount(), 0);
    EXPECT_EQ(WatershedOfCell(dir, 0, 9, CellWindow::Whole(dir.Geometry())).CellCount(), 0);
    // A window cut to the grid: only the cells inside it count.
    Codes cut = Codes::FromRows({{1, 1, 1}}, 0);
    auto geometry = cut.Geometry();
    geometry.originX = 1;
    cut.SetGeometry(geometry);
    EXPECT_EQ(WatershedOfCell(dir, 0, 1, CellWindow{-3, 1, 9, 9}), cut);
}

TEST(Sink, GroupsCellsWithoutOutflow)
{
    EXPECT_EQ(Sink(Codes::FromRows({{0, 0, 1, 1, 1}, {1, 1, 1, 255, 3}}, 255)),
              Ids::FromRows({{1, 1, N, N, N}, {N, N, N, N, 2}}, N));
    // An unfilled surface: the pit is a sink, and its watershed is the area draining into it,
    // here every cell (the edge cells have a lower neighbour inside).
    const auto dem =
        Grid<float>::FromRows({{9, 9, 9, 9}, {9, 2, 5, 9}, {9, 5, 5, 9}, {9, 9, 9, 9}});
    const Codes dir = platform::analysis::FlowDirection(dem);
    const Ids sinks = Sink(dir);
    EXPECT_EQ(sinks, Ids::FromRows({{N, N, N, N}, {N, 1, N, N}, {N, N, N, N}, {N, N, N, N}}, N));
    EXPECT_EQ(Watershed(dir, sinks), Ids(dir.Geometry(), 1, N));
}

} // namespace
