/*
 * Runs the cell-by-cell raster operators on small grids written out by hand and compares each
 * result with an expected grid that states its cell type, its cells and its NoData value. Operands
 * may be grids or plain numbers, and results come back as AnyGrid, so one comparison serves all
 * cell types. Inputs carry various NoData values, while results are expected with the one of their
 * own cell type. The fixture resets the shared analysis context around each test, so no setting
 * passes from one to the next.
 */
#include "platform/analysis/GridPrinter.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{

namespace pa = platform::analysis;
using pa::AnalysisContext;
using pa::AnalysisEnvironment;
using pa::Operand;
using platform::raster::AnyGrid;
using platform::raster::CellType;
using platform::raster::CellTypeOf;
using platform::raster::Grid;

// NoData expected in Int32 results, whatever value the inputs mark it with.
constexpr std::int32_t kI = std::numeric_limits<std::int32_t>::lowest();
constexpr float kF = std::numeric_limits<float>::lowest();
constexpr std::uint8_t kB = 255;

class MapAlgebraTest : public testing::Test
{
  protected:
    void SetUp() override { AnalysisContext::Instance().Reset(); }
    void TearDown() override { AnalysisContext::Instance().Reset(); }
};

using Ints = Grid<std::int32_t>;
using Floats = Grid<float>;
using Bytes = Grid<std::uint8_t>;

TEST_F(MapAlgebraTest, BinaryOperatorsFollowTheTypeAndNoDataRules)
{
    // The inputs mark NoData differently, so each must be tested against its own value. In "int -
    // int", -7 - 2 gives -9, which is a valid result although b uses -9 for NoData.
    const auto a = Ints::FromRows({{6, -7, -1}, {0, 2, 4}}, -1);
    const auto b = Ints::FromRows({{4, 2, 3}, {0, -9, 2}}, -9);
    const auto f = Floats::FromRows({{0.5f, 1.5f, -1.f}, {2.f, 0.f, 3.f}}, -1.f);
    using Fn = std::function<AnyGrid(const Operand&, const Operand&)>;
    // Binds an operator to two operands. The environment is fetched when a case runs, not when the
    // table is built.
    auto fn = [](auto op) -> Fn {
        return
            [op](const Operand& x, const Operand& y) { return op(x, y, pa::DefaultEnvironment()); };
    };
    struct Case {
        const char* name;
        Fn op;
        Operand x, y;
        AnyGrid expected;
    };
    // NoData in either input gives NoData. For the quotient, 6 / 4 is 1.5 rather than 1, and 0 / 0
    // is NoData as well. The logical operators take any nonzero value as true, negative ones
    // included: -7 and 1.5 give 1 for "and" but 0 for "xor".
    const Case cases[] = {
        {"int + int", fn(pa::Plus), a, b, Ints::FromRows({{10, -5, kI}, {0, kI, 6}}, kI)},
        {"int - int", fn(pa::Minus), a, b, Ints::FromRows({{2, -9, kI}, {0, kI, 2}}, kI)},
        {"int * int constant", fn(pa::Times), a, 3,
         Ints::FromRows({{18, -21, kI}, {0, 6, 12}}, kI)},
        {"int + float constant", fn(pa::Plus), a, 0.5,
         Floats::FromRows({{6.5f, -6.5f, kF}, {0.5f, 2.5f, 4.5f}}, kF)},
        {"int * float", fn(pa::Times), a, f, Floats::FromRows({{3, -10.5f, kF}, {0, 0, 12}}, kF)},
        {"quotient is floating point, NoData for 0", fn(pa::Divide), a, b,
         Floats::FromRows({{1.5f, -3.5f, kF}, {kF, kF, 2}}, kF)},
        {"greater than", fn(pa::GreaterThan), a, b, Bytes::FromRows({{1, 0, kB}, {0, kB, 1}}, kB)},
        {"greater or equal", fn(pa::GreaterThanEqual), a, 0,
         Bytes::FromRows({{1, 0, kB}, {1, 1, 1}}, kB)},
        {"less than", fn(pa::LessThan), f, 1.5, Bytes::FromRows({{1, 0, kB}, {0, 1, 0}}, kB)},
        {"less or equal", fn(pa::LessThanEqual), f, 1.5,
         Bytes::FromRows({{1, 1, kB}, {0, 1, 0}}, kB)},
        {"equal", fn(pa::EqualTo), a, 0, Bytes::FromRows({{0, 0, kB}, {1, 0, 0}}, kB)},
        {"not equal", fn(pa::NotEqual), a, b, Bytes::FromRows({{1, 1, kB}, {0, kB, 1}}, kB)},
        {"and", fn(pa::And), a, f, Bytes::FromRows({{1, 1, kB}, {0, 0, 1}}, kB)},
        {"or", fn(pa::Or), a, f, Bytes::FromRows({{1, 1, kB}, {1, 1, 1}}, kB)},
        {"xor", fn(pa::Xor), a, f, Bytes::FromRows({{0, 0, kB}, {1, 1, 0}}, kB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.op(c.x, c.y), c.expected);
    }
}

TEST_F(MapAlgebraTest, IntegerOverflowAndNonFiniteResultsAreNoData)
{
    // This input has no NoData value, yet the result needs one: 2147483647 + 1 does not fit Int32.
    const auto big = Ints::FromRows({{2147483647, 5}});
    EXPECT_EQ(pa::Plus(big, 1), AnyGrid(Ints::FromRows({{kI, 6}}, kI)));
    // 3e38 * 10 exceeds the largest float, about 3.4e38, and would be infinite.
    const auto huge = Floats::FromRows({{3e38f, 1}});
    EXPECT_EQ(pa::Times(huge, 10), AnyGrid(Floats::FromRows({{kF, 10}}, kF)));
}

TEST_F(MapAlgebraTest, ConReadsOnlyTheBranchTaken)
{
    const auto cond = Bytes::FromRows({{1, 0, 1, 0, kB}}, kB);
    const auto x = Ints::FromRows({{10, 11, kI, 13, 14}}, kI);
    const auto y = Floats::FromRows({{kF, 0.5f, 0.5f, kF, 0.5f}}, kF);
    // Cell by cell: 10 from x although y is NoData there, 0.5 from y, NoData from x although y
    // holds 0.5, NoData from y although x holds 13, and NoData for the condition itself. Mixing
    // Int32 and Float32 branches gives Float32.
    EXPECT_EQ(pa::Con(cond, x, y), AnyGrid(Floats::FromRows({{10, 0.5f, kF, kF, kF}}, kF)));
    // Without a false branch, cells whose condition is 0 become NoData.
    EXPECT_EQ(pa::Con(cond, x), AnyGrid(Ints::FromRows({{10, kI, kI, kI, kI}}, kI)));
    // Small integer constants keep a byte condition's cell type.
    EXPECT_EQ(pa::Con(cond, 1, 0), AnyGrid(Bytes::FromRows({{1, 0, 1, 0, kB}}, kB)));
    EXPECT_EQ(pa::Con(cond, x, 1000), AnyGrid(Ints::FromRows({{10, 1000, kI, 1000, kI}}, kI)));
    // The reverse of the two-argument Con: x survives where the condition is 0. A NoData condition
    // still gives NoData.
    EXPECT_EQ(pa::SetNull(cond, x), AnyGrid(Ints::FromRows({{kI, 11, kI, 13, kI}}, kI)));
    // IsNull answers 0 or 1 even for a NoData cell, whereas Not passes NoData on.
    EXPECT_EQ(pa::IsNull(x), AnyGrid(Bytes::FromRows({{0, 0, 1, 0, 0}}, kB)));
    EXPECT_EQ(pa::Not(cond), AnyGrid(Bytes::FromRows({{0, 1, 0, 1, kB}}, kB)));
}

TEST_F(MapAlgebraTest, NorthFacingTestComposes)
{
    // N = Con(A >= 300, 1, Con(A >= 0, A, 10000) <= 60); out = Con(N, GE30, 0)
    const auto aspect = Floats::FromRows({{359.9f, 45.7f, 180.f, -1.f, kF, 30.f}}, kF);
    const auto ge30 = Bytes::FromRows({{1, 1, kB, 1, 1, kB}}, kB);
    const AnyGrid a = pa::Int(aspect);
    // The inner 10000 keeps negative aspects out, since -1 itself would pass the test for at most
    // 60. Truncated to 359, 45, 180, -1, NoData and 30, the cells give n as 1, 1, 0, 0, NoData, 1.
    const AnyGrid n = pa::Con(pa::GreaterThanEqual(a, 300), 1,
                              pa::LessThanEqual(pa::Con(pa::GreaterThanEqual(a, 0), a, 10000), 60));
    // The third cell is 0 although ge30 is NoData there, because n selects the constant. The last
    // is NoData because n selects ge30.
    EXPECT_EQ(pa::Con(n, ge30, 0), AnyGrid(Bytes::FromRows({{1, 1, 0, 0, kB, kB}}, kB)));
}

TEST_F(MapAlgebraTest, ConversionsTruncateTowardsZero)
{
    // -0.5 becomes 0, not -1. 3e10 lies beyond Int32 and turns into NoData, as does -9, the
    // input's own NoData value.
    const auto f = Grid<double>::FromRows({{2.7, -2.7, -0.5, 3e10, -9}}, -9);
    EXPECT_EQ(pa::Int(f), AnyGrid(Ints::FromRows({{2, -2, 0, kI, kI}}, kI)));
    const auto i = Ints::FromRows({{3, -1}}, -1);
    EXPECT_EQ(pa::Float(i), AnyGrid(Floats::FromRows({{3.f, kF}}, kF)));
    // Float leaves a double grid at Float64 instead of narrowing it.
    EXPECT_EQ(CellTypeOf(pa::Float(f)), CellType::Float64);
}

TEST_F(MapAlgebraTest, AtLeastGivesTheCellsOfTheExpressionItStandsFor)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto accumulation = Ints::FromRows({{0, 99, 100, 101}, {kI, 2147483647, -5, 100}}, kI);
    const auto surface = Floats::FromRows({{99.5f, 100.f, kInf, nan}, {-kInf, kF, 1e9f, 0}}, kF);
    const auto bytes = Bytes::FromRows({{0, 99, 100, kB}, {254, 100, 1, 101}}, kB);
    AnalysisEnvironment masked;
    // A NoData cell in the mask excludes that cell: here the third of the first row, where
    // accumulation holds exactly 100.
    masked.mask = std::make_shared<AnyGrid>(Ints::FromRows({{1, 1, kI, 1}, {1, 1, 1, 1}}, kI));
    // Each grid is tried with and without the mask, and with a value that fits a byte and one,
    // 7000, that does not.
    for (const AnyGrid& a : {AnyGrid(accumulation), AnyGrid(surface), AnyGrid(bytes)})
        for (const auto& env : {AnalysisEnvironment{}, masked})
            for (const std::int32_t value : {1, 7000})
                EXPECT_EQ(pa::AtLeast(a, 100, value, env),
                          pa::Int(pa::SetNull(pa::LessThan(a, 100.0, env), value, env), env))
                    << testing::PrintToString(a) << " at least 100 as " << value;
    // A result written out as well, since the comparison above would miss an error common to both
    // of its sides. The threshold is inclusive: 99 is dropped and 100 kept.
    EXPECT_EQ(pa::AtLeast(accumulation, 100, 1),
              AnyGrid(Ints::FromRows({{kI, kI, 1, 1}, {kI, 1, kI, 1}}, kI)));
}

TEST_F(MapAlgebraTest, DataRangeLeavesOutNoDataOnEveryCore)
{
    // Large enough for the parallel pass: its extremes in the last block and beside NoData.
    Floats surface(700, 700, 0.f, kF);
    // Every third cell is NoData, stored as the lowest float, which would become the minimum if it
    // were read as a value. The others lie between 0 and 999.
    for (std::int64_t r = 0; r < 700; ++r)
        for (std::int64_t c = 0; c < 700; ++c)
            surface(r, c) = (r * 700 + c) % 3 == 0 ? kF : float((r * 31 + c * 17) % 1000);
    surface(699, 698) = 5000.5f;
    surface(699, 699) = std::numeric_limits<float>::infinity();
    surface(350, 1) = -7.25f;
    surface(350, 2) = std::numeric_limits<float>::quiet_NaN();
    const auto range = pa::DataRange(surface);
    ASSERT_TRUE(range);
    // Infinity and NaN count as NoData, so the range ends at 5000.5. Both bounds are exact in
    // float and compare without a tolerance.
    EXPECT_EQ(*range, std::pair(-7.25, 5000.5));
    // With no valid cell there is no range to return.
    EXPECT_FALSE(pa::DataRange(Ints::FromRows({{kI, kI}}, kI)));
}

TEST_F(MapAlgebraTest, ConstantsKeepFractions)
{
    AnalysisEnvironment env;
    env.cellSize = 10;
    env.extent = platform::raster::Extent{0, 0, 20, 10};
    const AnyGrid integral = pa::Constant(300, true, env);
    ASSERT_EQ(CellTypeOf(integral), CellType::Int32);
    // Cells of 10 over an extent of 20 by 10 make 2 columns and 1 row, with the origin at the top,
    // y = 10.
    EXPECT_EQ(platform::raster::GeometryOf(integral),
              (platform::raster::GridGeometry{0, 10, 10, 2, 1}));
    EXPECT_EQ(pa::CellValue(integral, 0, 1), 300.0);
    const AnyGrid fractional = pa::Constant(16.699, true, env);
    ASSERT_EQ(CellTypeOf(fractional), CellType::Float32);
    // 16.699 has no exact float form, so the expected value is rounded to float first.
    EXPECT_EQ(pa::CellValue(fractional, 0, 0), double(16.699f));
    // Without a lattice in the environment a constant has nowhere to go.
    EXPECT_THROW(pa::Constant(1, true), platform::Error);
}

TEST_F(MapAlgebraTest, SliceCutsTheRangeIntoEqualIntervals)
{
    // Four intervals over 0 to 10 are 2.5 wide. A cell on a boundary belongs to the upper one, so
    // 2.5 gives 2, but the maximum, 10, stays in the last, 4.
    const auto f = Floats::FromRows({{0, 2.5f, 5, 7.4f, 10, kF}}, kF);
    EXPECT_EQ(pa::Slice(f, 4), AnyGrid(Ints::FromRows({{1, 2, 3, 3, 4, kI}}, kI)));
    // Equal cells leave a range of zero width; all go to the first slice, numbered from the 0
    // passed last.
    EXPECT_EQ(pa::Slice(Ints::FromRows({{3, 3}}), 100, 0), AnyGrid(Ints::FromRows({{0, 0}}, kI)));
    EXPECT_THROW(pa::Slice(f, 0), platform::Error);
}

} // namespace
