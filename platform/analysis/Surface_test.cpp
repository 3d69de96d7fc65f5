#include "platform/analysis/GridPrinter.h"
#include "platform/analysis/Surface.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace
{

namespace pa = platform::analysis;
using pa::SlopeUnit;
using platform::raster::Grid;
using platform::raster::GridGeometry;

constexpr float kF = std::numeric_limits<float>::lowest();

class SurfaceTest : public testing::Test
{
  protected:
    void SetUp() override { pa::AnalysisContext::Instance().Reset(); }
};

// z = dx * x + dy * y in map units on 5 x 5 cells, 10 x 10 unless given.
Grid<double> Plane(double dx, double dy, double width = 10, double height = 10)
{
    Grid<double> z(GridGeometry{0, 5 * height, width, height, 5, 5});
    for (std::int64_t r = 0; r < 5; ++r)
        for (std::int64_t c = 0; c < 5; ++c)
            z(r, c) = dx * z.Geometry().CellCenterX(c) + dy * z.Geometry().CellCenterY(r);
    return z;
}

TEST_F(SurfaceTest, PlanesGiveTheirSlopeAndAspectInside)
{
    struct Case {
        double dx, dy;
        double degrees, aspect;
    };
    const double k = 1 / std::sqrt(2.0);
    const Case cases[] = {
        {1, 0, 45, 270}, // rises to the east, faces west
        {0, 1, 45, 180}, // rises to the north, faces south
        {-1, 0, 45, 90}, {0, -1, 45, 0},
        {k, k, 45, 225}, {0.3, -0.4, std::atan(0.5) * 180 / std::numbers::pi, 323.130102},
        {0, 0, 0, -1},
    };
    // A plane has its slope whatever the shape of the cells it is sampled on.
    for (const auto& [width, height] : {std::pair{10.0, 10.0}, {30.0, 10.0}, {5.0, 20.0}})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.dx << ", " << c.dy << " on " << width << " x " << height);
            const auto z = Plane(c.dx, c.dy, width, height);
            const auto slope = pa::Slope(z);
            const auto aspect = pa::Aspect(z);
            for (std::int64_t r = 1; r < 4; ++r)
                for (std::int64_t col = 1; col < 4; ++col) {
                    EXPECT_NEAR(slope(r, col), c.degrees, 1e-4);
                    EXPECT_NEAR(aspect(r, col), c.aspect, 1e-4);
                }
        }
    // Percent rise and the z-factor: a rise of 0.5 doubled is 100 %.
    EXPECT_NEAR(pa::Slope(Plane(0.3, 0.4), SlopeUnit::PercentRise, 2.0)(2, 2), 100.0, 1e-4);
}

TEST_F(SurfaceTest, MissingNeighboursTakeTheCentreValue)
{
    const auto z = Grid<float>::FromRows({{1, kF, 3}, {4, 5, 6}, {7, 8, 9}}, kF);
    const auto slope = pa::Slope(z, SlopeUnit::PercentRise);
    // Corner (0, 0): west, north and the NoData neighbour read 1, so dz/dx = 0.5, dz/dy = -1.25.
    EXPECT_NEAR(slope(0, 0), 100 * std::sqrt(0.5 * 0.5 + 1.25 * 1.25), 1e-3);
    // Centre: the NoData north neighbour reads 5, so dz/dx = 1, dz/dy = -2.25.
    EXPECT_NEAR(slope(1, 1), 100 * std::sqrt(1 + 2.25 * 2.25), 1e-3);
    EXPECT_TRUE(slope.IsNoData(0, 1));
    EXPECT_TRUE(pa::Aspect(z).IsNoData(0, 1));
    EXPECT_TRUE(pa::Hillshade(z).IsNoData(0, 1));
}

TEST_F(SurfaceTest, HillshadeIsTheCosineOfTheLightAngle)
{
    const double k = 1 / std::sqrt(2.0);
    struct Case {
        const char* name;
        Grid<double> z;
        double azimuth, altitude;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"flat", Plane(0, 0), 315, 45, 180},                 // 255 sin 45 = 180.3
        {"facing the light", Plane(k, -k), 315, 45, 255},    // 45 degrees down to the north-west
        {"facing away at 45", Plane(-k, k), 315, 45, 0},     // normal at right angles to the light
        {"facing away, steep", Plane(-2, 2), 315, 45, 0},    // would be negative
        {"sun overhead", Plane(1, 0), 0, 90, 180},           // 255 cos 45
        {"low sun from the east", Plane(-1, 0), 90, 0, 180}, // east-facing 45 degree slope
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pa::Hillshade(c.z, c.azimuth, c.altitude)(2, 2), c.expected);
    }
}

TEST_F(SurfaceTest, CurvatureIsPositiveOnRidgesAndZeroOnPlanes)
{
    // z = x^2 / 2 has second derivative 1 along x: curvature -200 x (1 / 2 + 0) = -100 (a valley).
    Grid<double> bowl(GridGeometry{0, 30, 10, 3, 3});
    for (std::int64_t r = 0; r < 3; ++r)
        for (std::int64_t c = 0; c < 3; ++c) {
            const double x = bowl.Geometry().CellCenterX(c);
            bowl(r, c) = x * x / 2;
        }
    EXPECT_NEAR(pa::Curvature(bowl)(1, 1), -100.0, 1e-3);
    const auto ridge = Grid<float>::FromRows({{0, 5, 0}, {0, 5, 0}, {0, 5, 0}});
    EXPECT_NEAR(pa::Curvature(ridge)(1, 1), 1000.0, 1e-3); // D = -5, E = 0
    EXPECT_NEAR(pa::Curvature(Plane(0.3, -0.7))(2, 2), 0.0, 1e-3);
}

} // namespace
