#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/raster/Grid.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>

namespace framework
{
namespace
{

namespace geometry = platform::geometry;
namespace raster = platform::raster;

geometry::Path Square(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

class Polygons : public testing_support::UtilsGenTest
{
  protected:
    // Ten by ten cells of 1 map unit, north-west corner (0, 10), all holding 5.
    raster::Grid<std::int32_t> m_grid{raster::GridGeometry{0, 10, 1, 10, 10}, 5};

    bool HasData(const raster::AnyGrid& grid, double x, double y)
    {
        const auto& cells = std::get<raster::Grid<std::int32_t>>(grid);
        const auto row = static_cast<std::int64_t>(10 - y);
        const auto col = static_cast<std::int64_t>(x);
        return !cells.IsNoData(row, col);
    }
};

TEST_F(Polygons, RingsBecomePartsWithTheLongestFirst)
{
    const auto polygon = geometry::Geometry::MakePolygon(
        {Square(0, 0, 10, 10), Square(2, 2, 4, 4), Square(6, 6, 8, 9)});
    std::string longest;
    const auto parts = utils.getPolygons(polygon, longest);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(longest, parts[0].key);
    EXPECT_GT(parts[0].area, 0);
    EXPECT_LT(parts[1].area, 0);
    EXPECT_LT(parts[2].area, 0);
    EXPECT_GT(std::stoi(parts[1].key), std::stoi(parts[2].key));
    // With a threshold the holes are never parts.
    EXPECT_EQ(utils.getPolygons(polygon, longest, 10).size(), 1u);

    const auto single = geometry::Geometry::MakePolygon({Square(0, 0, 1, 1)});
    std::string index = "x";
    EXPECT_EQ(utils.getPolygons(single, index).size(), 1u);
    EXPECT_EQ(index, "0");

    geometry::Geometry holes = polygon;
    EXPECT_EQ(utils.PolygonCleanUpInternal(holes), 2);
    EXPECT_EQ(holes.PartCount(), 1u);
    geometry::Geometry one = single;
    EXPECT_EQ(utils.PolygonCleanUpInternal(one), 0);
    geometry::Geometry cleaned = polygon;
    EXPECT_EQ(utils.PolygonCleanUp(cleaned).PartCount(), 1u);
    EXPECT_DOUBLE_EQ(cleaned.Area(), 100.0);
}

TEST_F(Polygons, TheRasterIsCutToTheOuterPartsWithoutTheirHoles)
{
    const auto polygon = geometry::Geometry::MakePolygon(
        {Square(0, 0, 5, 10), Square(1, 1, 3, 3), Square(6, 0, 9, 4)});
    const auto cut = utils.extractByPolygon(m_grid, polygon);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(HasData(*cut, 0.5, 9.5));  // first outer part
    EXPECT_FALSE(HasData(*cut, 1.5, 1.5)); // its hole
    EXPECT_TRUE(HasData(*cut, 7.5, 1.5));  // second outer part
    EXPECT_FALSE(HasData(*cut, 5.5, 5.5)); // outside both
    EXPECT_EQ(polygon.PartCount(), 3u);    // the caller's polygon stays whole

    const auto single =
        utils.extractByPolygon(m_grid, geometry::Geometry::MakePolygon({Square(0, 0, 2, 2)}));
    ASSERT_TRUE(single);
    EXPECT_TRUE(HasData(*single, 1.5, 0.5));
    EXPECT_FALSE(HasData(*single, 2.5, 0.5));
}

// Twenty by twenty cells of 1 map unit, north-west corner (0, 20), each holding 100 * row + col.
raster::Grid<std::int32_t> NumberedGrid()
{
    raster::Grid<std::int32_t> grid(raster::GridGeometry{0, 20, 1, 20, 20}, 0);
    for (std::int64_t row = 0; row < 20; ++row)
        for (std::int64_t col = 0; col < 20; ++col)
            grid(row, col) = static_cast<std::int32_t>(100 * row + col);
    return grid;
}

// The cells that hold data, with their values, in row-major order.
std::vector<std::pair<std::int64_t, std::int32_t>> Kept(const raster::AnyGrid& grid)
{
    const auto& cells = std::get<raster::Grid<std::int32_t>>(grid);
    std::vector<std::pair<std::int64_t, std::int32_t>> kept;
    for (std::int64_t row = 0; row < cells.Rows(); ++row)
        for (std::int64_t col = 0; col < cells.Cols(); ++col)
            if (!cells.IsNoData(row, col))
                kept.emplace_back(row * cells.Cols() + col, cells(row, col));
    return kept;
}

// What a cell-centre test of the rings gives: inside an odd number of them.
std::vector<std::pair<std::int64_t, std::int32_t>>
Expected(const std::vector<std::array<double, 4>>& rings)
{
    std::vector<std::pair<std::int64_t, std::int32_t>> kept;
    for (std::int64_t row = 0; row < 20; ++row)
        for (std::int64_t col = 0; col < 20; ++col) {
            const double x = col + 0.5, y = 19.5 - row;
            int around = 0;
            for (const auto& [x0, y0, x1, y1] : rings)
                around += x0 < x && x < x1 && y0 < y && y < y1;
            if (around % 2 == 1)
                kept.emplace_back(row * 20 + col, static_cast<std::int32_t>(100 * row + col));
        }
    return kept;
}

TEST_F(Polygons, TheBufferNeverWidensTheCellsKeptAndTheThresholdDropsSmallParts)
{
    const auto grid = NumberedGrid();
    // An outer part with a hole, and a small outer part far beyond any buffer of the first.
    const std::vector<std::array<double, 4>> rings = {{0, 0, 8, 8}, {2, 2, 4, 4}, {17, 17, 19, 19}};
    std::vector<geometry::Path> paths;
    for (const auto& [x0, y0, x1, y1] : rings)
        paths.push_back(Square(x0, y0, x1, y1));
    const auto polygon = geometry::Geometry::MakePolygon(paths);
    const auto expected = Expected(rings);
    ASSERT_EQ(expected.size(), 64u);
    for (const bool environment : {false, true}) {
        std::optional<platform::analysis::ScopedDefaultEnvironment> scope;
        if (environment)
            scope.emplace(platform::analysis::AnalysisEnvironment::FromGrid(grid.Geometry()));
        for (const std::int32_t buffer : {6, 0, -3, 40}) {
            SCOPED_TRACE(std::to_string(buffer) + (environment ? " in an environment" : ""));
            const auto cut = utils.extractByPolygon(grid, polygon, buffer);
            ASSERT_TRUE(cut);
            EXPECT_EQ(Kept(*cut), expected);
        }
    }

    // The small part holds 9 of the 105 units of area: a threshold of 10 % leaves the largest
    // ring alone, so the small part is dropped and the hole is not cut out.
    const auto small = geometry::Geometry::MakePolygon(
        {Square(0, 0, 10, 10), Square(2, 2, 4, 4), Square(12, 12, 15, 15)});
    const auto whole = utils.extractByPolygon(grid, small, 6, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(Kept(*whole), Expected({{0, 0, 10, 10}, {2, 2, 4, 4}, {12, 12, 15, 15}}));
    const auto largest = utils.extractByPolygon(grid, small, 6, 10);
    ASSERT_TRUE(largest);
    EXPECT_EQ(Kept(*largest), Expected({{0, 0, 10, 10}}));
    EXPECT_EQ(small.PartCount(), 3u);
}

} // namespace
} // namespace framework
