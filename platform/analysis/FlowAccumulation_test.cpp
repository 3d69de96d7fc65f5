#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/HydrologyReference_test.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

using platform::Error;
using platform::analysis::AnyGrid;
using platform::analysis::Fill;
using platform::analysis::FlowAccumulation;
using platform::analysis::FlowDirection;
using platform::raster::Grid;
using platform::testkit::RandomDem;
namespace reference = platform::analysis::reference;
using Codes = Grid<std::uint8_t>;

constexpr std::int32_t kN = std::numeric_limits<std::int32_t>::lowest();

// The grid of an operator result, which must hold cell type T (a copy, so temporaries work).
template <class T> Grid<T> As(const AnyGrid& g) { return std::get<Grid<T>>(g.Cells()); }

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.Description();
    }
    return "no error";
}

TEST(FlowAccumulation, BadInputGivesErrorsNamingTheRaster)
{
    const Codes dir = Codes::FromRows({{1, 1, 0}});
    const auto weights = Grid<float>::FromRows({{1.f, 1.f}});
    EXPECT_EQ(ErrorOf([&] { FlowAccumulation(dir, platform::analysis::GridRef(weights, "rain")); }),
              "Flow accumulation: rain has 2 x 1 cells but the flow direction raster has 3 x 1.");
    auto shifted = Grid<float>::FromRows({{1.f, 1.f, 1.f}});
    auto g = shifted.Geometry();
    g.originX += 5;
    shifted.SetGeometry(g);
    EXPECT_EQ(ErrorOf([&] { FlowAccumulation(dir, platform::analysis::GridRef(shifted, "rain")); }),
              "Flow accumulation: the extent of rain differs from the extent of the flow "
              "direction raster.");
    EXPECT_EQ(ErrorOf([&] {
                  FlowAccumulation(Codes::FromRows({{1, 16}}));
              }),
              "Flow accumulation: the flow direction raster contains a cycle.");
    EXPECT_EQ(ErrorOf([&] { FlowAccumulation(Codes{}); }),
              "Flow accumulation: the flow direction raster has no cells.");
}

TEST(FlowAccumulation, HandCheckedGrids)
{
    struct Case {
        const char* name;
        Codes dir;
        Grid<std::int32_t> expected;
    };
    const Case cases[] = {
        {"a row into a sink", Codes::FromRows({{1, 1, 1, 0}}, 255),
         Grid<std::int32_t>::FromRows({{0, 1, 2, 3}}, kN)},
        {"confluence", Codes::FromRows({{2, 4, 8}, {1, 4, 16}, {0, 4, 0}}, 255),
         Grid<std::int32_t>::FromRows({{0, 0, 0}, {0, 5, 0}, {0, 6, 0}}, kN)},
        // NoData and unknown codes end the flow; a NoData cell passes nothing on.
        {"NoData and unknown codes", Codes::FromRows({{1, 255, 1, 3, 16}}, 255),
         Grid<std::int32_t>::FromRows({{0, kN, 0, 2, 0}}, kN)},
        {"flow off the grid", Codes::FromRows({{64}, {64}, {64}}, 255),
         Grid<std::int32_t>::FromRows({{2}, {1}, {0}}, kN)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnyGrid acc = FlowAccumulation(c.dir);
        ASSERT_TRUE(std::holds_alternative<Grid<std::int32_t>>(acc.Cells()));
        EXPECT_EQ(As<std::int32_t>(acc), c.expected);
    }
}

TEST(FlowAccumulation, EqualsReferenceOnRandomSurfaces)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = RandomDem(seed, 30, 6, 0.1);
        if (seed % 2)
            Fill(dem);
        const Codes dir = FlowDirection(dem);
        auto valid = [&](std::int64_t r, std::int64_t c) { return dir(r, c) != 255; };
        const auto counts = reference::Accumulation<std::int32_t>(
            dir, valid, [](std::int64_t, std::int64_t) { return 1; }, kN);
        ASSERT_EQ(As<std::int32_t>(FlowAccumulation(dir)), counts);

        // Weights: halves are exact in float64, so any summation order gives the same sums;
        // a NoData weight makes its cell a barrier.
        Grid<float> w(dir.Geometry(), 0.f, -1.f);
        for (std::int64_t i = 0; i < w.CellCount(); ++i)
            w[i] = (i * 7 + seed) % 11 == 0 ? -1.f : float((i * 13 + seed) % 5) * 0.5f;
        auto validW = [&](std::int64_t r, std::int64_t c) {
            return dir(r, c) != 255 && !w.IsNoData(r, c);
        };
        const auto sums = reference::Accumulation<double>(
            dir, validW, [&](std::int64_t r, std::int64_t c) { return double(w(r, c)); },
            std::numeric_limits<double>::lowest());
        const AnyGrid weighted = FlowAccumulation(dir, platform::analysis::GridRef(w));
        ASSERT_TRUE(std::holds_alternative<Grid<double>>(weighted.Cells()));
        ASSERT_EQ(As<double>(weighted), sums);
    }
}

TEST(FlowAccumulation, EqualsReferenceWithNoDataAndUnknownCodesAcrossWideRows)
{
    // Rows wide enough for many cells a step, and the outer rows and columns; codes that flow
    // into NoData, off the grid and into cells whose code is no code; counts and integer weights.
    // The last grid is large enough for all threads.
    struct Size {
        std::int64_t cols, rows;
    };
    for (const Size size :
         {Size{150, 40}, Size{70, 1}, Size{1, 70}, Size{97, 2}, Size{33, 3}, Size{300, 250}}) {
        SCOPED_TRACE(testing::Message() << size.cols << " x " << size.rows);
        Grid<float> dem = platform::testkit::FractalDem(size.cols, size.rows, 5);
        Fill(dem);
        Codes dir = FlowDirection(dem);
        const std::uint8_t odd[] = {255, 0, 3, 200, 255};
        for (std::int64_t i = 0; i < dir.CellCount(); ++i)
            if ((i * 7919) % 13 == 0)
                dir[i] = odd[std::size_t(i % 5)];
        auto valid = [&](std::int64_t r, std::int64_t c) { return dir(r, c) != 255; };
        const auto counts = reference::Accumulation<std::int32_t>(
            dir, valid, [](std::int64_t, std::int64_t) { return 1; }, kN);
        ASSERT_EQ(As<std::int32_t>(FlowAccumulation(dir)), counts);

        // Integer weights, a NoData weight making its cell a barrier as a NoData code does.
        Grid<std::int32_t> w(dir.Geometry(), 0, -1);
        for (std::int64_t i = 0; i < w.CellCount(); ++i)
            w[i] = (i * 31) % 17 == 0 ? -1 : std::int32_t(i % 4);
        auto validW = [&](std::int64_t r, std::int64_t c) {
            return dir(r, c) != 255 && !w.IsNoData(r, c);
        };
        const auto sums = reference::Accumulation<std::int32_t>(
            dir, validW, [&](std::int64_t r, std::int64_t c) { return w(r, c); }, kN);
        ASSERT_EQ(As<std::int32_t>(FlowAccumulation(dir, platform::analysis::GridRef(w))), sums);

        // Float weights the same, in halves, exact in any order of the additions.
        Grid<float> halves(dir.Geometry(), 0.f, -1.f);
        for (std::int64_t i = 0; i < w.CellCount(); ++i)
            halves[i] = w[i] < 0 ? -1.f : float(w[i]) * 0.5f;
        const auto floatSums = reference::Accumulation<double>(
            dir, validW, [&](std::int64_t r, std::int64_t c) { return double(halves(r, c)); },
            std::numeric_limits<double>::lowest());
        ASSERT_EQ(As<double>(FlowAccumulation(dir, platform::analysis::GridRef(halves))),
                  floatSums);
    }
}

TEST(FlowAccumulation, IntegerWeightsStayIntegerUnlessTooLarge)
{
    const Codes dir = Codes::FromRows({{1, 1, 0}});
    const auto small = Grid<std::int32_t>::FromRows({{2, 3, 4}});
    EXPECT_EQ(As<std::int32_t>(FlowAccumulation(dir, platform::analysis::GridRef(small))),
              Grid<std::int32_t>::FromRows({{0, 2, 5}}, kN));
    const auto big = Grid<std::int32_t>::FromRows({{2000000000, 2000000000, 1}});
    const AnyGrid acc = FlowAccumulation(dir, platform::analysis::GridRef(big));
    ASSERT_TRUE(std::holds_alternative<Grid<double>>(acc.Cells()));
    EXPECT_EQ(As<double>(acc)(0, 2), 4000000000.0); // not truncated
    // Weights too large to be summed in 32 bits whose sums all fit them.
    const auto opposite = Grid<std::int32_t>::FromRows({{2000000000, -2000000000, 4}});
    EXPECT_EQ(As<std::int32_t>(FlowAccumulation(dir, platform::analysis::GridRef(opposite))),
              Grid<std::int32_t>::FromRows({{0, 2000000000, 0}}, kN));
}

TEST(FlowAccumulation, SameResultOnOneThreadAndManyAndThroughGeoTiff)
{
    Grid<float> dem = platform::testkit::FractalDem(400, 300, 11);
    Fill(dem);
    const Codes dir = FlowDirection(dem);
    AnyGrid one;
    {
        platform::analysis::ThreadCountScope single(1);
        one = FlowAccumulation(dir);
    }
    // Threads set by the caller: a grid this small gets one thread by itself.
    for (const int threads : {2, 7, 15}) {
        platform::analysis::ThreadCountScope many(threads);
        EXPECT_EQ(one, FlowAccumulation(dir)) << threads << " threads";
    }
    // Float weights whose sums depend on the order of the additions (sums of floats of like
    // magnitudes are exact in float64), and NoData weights.
    Grid<float> w(dir.Geometry(), 0.f, -1.f);
    for (std::int64_t i = 0; i < w.CellCount(); ++i)
        w[i] = i % 23 == 0 ? -1.f : (i % 7 == 0 ? 3e7f : 0.1f + float(i % 1009) * 1e-3f);
    AnyGrid oneWeighted;
    {
        platform::analysis::ThreadCountScope single(1);
        oneWeighted = FlowAccumulation(dir, platform::analysis::GridRef(w));
    }
    for (const int threads : {2, 7, 15}) {
        platform::analysis::ThreadCountScope many(threads);
        EXPECT_EQ(oneWeighted, FlowAccumulation(dir, platform::analysis::GridRef(w)))
            << threads << " threads";
    }
    // Every cell drains off the grid, so the outlets together receive all other cells.
    platform::testkit::TempFolder folder;
    platform::testkit::WriteGeoTiff(folder / "fdr.tif", dir);
    const auto back = platform::testkit::ReadGeoTiff<std::uint8_t>(folder / "fdr.tif");
    EXPECT_EQ(FlowAccumulation(back), one);
}

} // namespace
