#include "morphology/BoundaryGeometry.h"
#include "platform/analysis/RasterSurface.h"
#include "platform/host/Layer.h"
#include "platform/raster/Grid.h"

#include <cmath>
#include <gtest/gtest.h>

namespace morphology
{
namespace
{

using platform::geometry::Geometry;
using Profile = std::vector<std::pair<double, double>>;
namespace bg = BoundaryGeometry;

// The profile examples by hand: wholly, partly and just wet segments, wet ends as vertical
// sides, flat stretches at the level only for the first slice.
TEST(BoundaryGeometry, SectionsOfProfilesByHand)
{
    struct Case {
        Profile profile;
        double level;
        bool flat;
        double width, area, perimeter;
    };
    const Profile valley = {{0, 102}, {10, 100}, {20, 102}};
    const Profile ridge = {{0, 100}, {10, 102}, {20, 100}};
    const Profile flat = {{0, 100}, {10, 100}};
    const std::vector<Case> cases = {
        {valley, 101, false, 10, 5, 2 * std::sqrt(26)},
        {valley, 102, false, 20, 20, 2 * std::sqrt(104)},
        {valley, 103, false, 20, 40, 1 + 2 * std::sqrt(104) + 1},
        {valley, 99, false, 0, 0, 0},
        {ridge, 101, false, 10, 5, 1 + 2 * std::sqrt(26) + 1},
        {flat, 100, true, 10, 0, 10},
        {flat, 100, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const auto s = bg::CalcSliceWidthAreaPerimeter(c.level, c.profile, c.flat);
        EXPECT_NEAR(s.width, c.width, 1e-12);
        EXPECT_NEAR(s.area, c.area, 1e-12);
        EXPECT_NEAR(s.perimeter, c.perimeter, 1e-12);
    }
}

// A V-section of side slope z and depth d: A = z d^2, W = 2 z d, P = 2 d sqrt(1 + z^2), at the
// full depth and at every level below it.
TEST(BoundaryGeometry, VSectionAgainstItsFormulas)
{
    for (const double z : {0.5, 2.0, 7.25})
        for (const double depth : {0.3, 1.0, 4.0}) {
            SCOPED_TRACE(std::to_string(z) + " " + std::to_string(depth));
            const double full = 5.0;
            const Profile v = {{0, 100 + full}, {z * full, 100}, {2 * z * full, 100 + full}};
            const auto s = bg::CalcSliceWidthAreaPerimeter(100 + depth, v, false);
            EXPECT_NEAR(s.area, z * depth * depth, 1e-9);
            EXPECT_NEAR(s.width, 2 * z * depth, 1e-9);
            EXPECT_NEAR(s.perimeter, 2 * depth * std::sqrt(1 + z * z), 1e-9);
        }
}

// Distances along a closed line end at its length; a repeated distance keeps the first vertex;
// the range is in the factor's unit.
TEST(BoundaryGeometry, ProfileOfA3DLine)
{
    auto line =
        Geometry::MakePolyline({{{0, 0, 10}, {3, 4, 12}, {3, 4, 20}, {3, 0, 11}, {0, 0, 10}}});
    line.SetZAware(true);
    const auto profile = bg::GetBoundaryProfile(line, 0.3048);
    ASSERT_TRUE(profile);
    EXPECT_DOUBLE_EQ(profile->zmin, 10 * 0.3048);
    EXPECT_DOUBLE_EQ(profile->zmax, 20 * 0.3048);
    const Profile expected = {
        {0, 10 * 0.3048}, {5, 12 * 0.3048}, {9, 11 * 0.3048}, {12, 10 * 0.3048}};
    ASSERT_EQ(profile->points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(profile->points[i].first, expected[i].first);
        EXPECT_DOUBLE_EQ(profile->points[i].second, expected[i].second);
    }
}

TEST(BoundaryGeometry, SharedOutlinesAndDrapedVertices)
{
    const auto reference = std::make_shared<const platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(32613));
    const auto square = [&](double x, double y) {
        auto polygon =
            Geometry::MakePolygon({{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}, {x, y}}});
        polygon.SetSpatialReference(reference);
        return polygon;
    };
    const auto side = bg::GetSharedGeometry(square(500000, 4000000), square(500010, 4000000));
    ASSERT_TRUE(side);
    ASSERT_EQ(side->PartCount(), 1u);
    EXPECT_NEAR(side->Length(), 10, 1e-9);
    EXPECT_NEAR(side->Part(0).front().x, 500010, 1e-9);
    const auto corner = bg::GetSharedGeometry(square(500000, 4000000), square(500010, 4000010));
    ASSERT_TRUE(corner);
    EXPECT_TRUE(corner->IsEmpty());

    // Vertex by vertex on a grid: a vertex off the grid leaves the line without a profile.
    platform::raster::Grid<float> grid(platform::raster::GridGeometry(0, 10, 1, 10, 10), 5.0f,
                                       -1.0f);
    const platform::analysis::RasterSurface surface(grid);
    const auto inside = bg::BuildLineZFromSurface(
        Geometry::MakePolyline({{{1, 1}, {4, 4}, {8, 2}}}), surface, nullptr);
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->HasZ());
    EXPECT_EQ(inside->PointCount(), 3u);
    EXPECT_EQ(inside->Part(0)[2].z, 5);
    EXPECT_FALSE(
        bg::BuildLineZFromSurface(Geometry::MakePolyline({{{1, 1}, {14, 4}}}), surface, nullptr));
}

// Where the surface gives no elevation the raster's cell is asked: its value, -99 for a NoData
// cell, and no line when a vertex lies off the raster.
TEST(BoundaryGeometry, DrapedVerticesFallBackOnTheRastersCell)
{
    // The cells west of x = 2 are NoData, so the surface gives nothing next to them.
    platform::raster::Grid<float> grid(platform::raster::GridGeometry(0, 10, 1, 10, 10), 5.0f,
                                       -1.0f);
    for (std::int64_t r = 0; r < 10; ++r)
        grid(r, 0) = grid(r, 1) = -1.0f;
    const platform::analysis::RasterSurface surface(grid);
    platform::host::Layer layer(platform::host::LayerKind::Raster, "dem");
    platform::host::LayerServices services;
    services.identify = [](const platform::host::Layer&, const platform::host::MapPoint& p) {
        std::vector<platform::host::IdentifyResult> found;
        if (p.x <= 10)
            found.push_back({"Pixel value", p.x < 2 ? "NoData" : p.x < 2.5 ? "7.5" : "5"});
        return found;
    };
    layer.SetServices(std::make_shared<const platform::host::LayerServices>(services));

    const auto line = bg::BuildLineZFromSurface(
        Geometry::MakePolyline({{{1, 1}, {2.2, 4}, {8, 2}}}), surface, &layer);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->PointCount(), 3u);
    EXPECT_EQ(line->Part(0)[0].z, bg::kNoElevation);
    EXPECT_EQ(line->Part(0)[1].z, 7.5);
    EXPECT_EQ(line->Part(0)[2].z, 5);
    EXPECT_FALSE(
        bg::BuildLineZFromSurface(Geometry::MakePolyline({{{8, 1}, {14, 4}}}), surface, &layer));
}

} // namespace
} // namespace morphology
