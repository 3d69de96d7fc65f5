#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/raster/Grid.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace framework
