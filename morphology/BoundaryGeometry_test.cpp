#include "morphology/BoundaryGeometry.h"
#include "morphology/GroundMeasure.h"
#include "morphology/TerrainCells.h"
#include "platform/analysis/RasterSurface.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace morphology
{
namespace
{

using platform::geometry::Geometry;
using Profile = BoundaryGeometry::ProfilePiece;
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
    const auto profile =
        bg::GetBoundaryProfile(bg::BoundaryLine::Draped(line), 0.3048, GroundMeasure());
    ASSERT_TRUE(profile);
    EXPECT_DOUBLE_EQ(profile->zmin, 10 * 0.3048);
    EXPECT_DOUBLE_EQ(profile->zmax, 20 * 0.3048);
    const Profile expected = {
        {0, 10 * 0.3048}, {5, 12 * 0.3048}, {9, 11 * 0.3048}, {12, 10 * 0.3048}};
    ASSERT_EQ(profile->pieces.size(), 1u);
    EXPECT_EQ(profile->pieces[0], expected);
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

    // On a grid with heights everywhere the line is the draped one: every vertex kept, a
    // height at each, and a vertex off the grid leaves the line without a profile.
    platform::raster::Grid<float> grid(platform::raster::GridGeometry(0, 10, 1, 10, 10), 5.0f,
                                       -1.0f);
    const platform::analysis::RasterSurface surface(grid);
    const auto shared = Geometry::MakePolyline({{{1, 1}, {4, 4}, {8, 2}}});
    const auto inside = bg::BuildLineZFromSurface(shared, surface, nullptr);
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->line.HasZ());
    EXPECT_EQ(inside->line, bg::BoundaryLine::Draped(surface.InterpolateShape(shared)).line);
    EXPECT_EQ(inside->hasHeight,
              (std::vector<std::vector<bool>>{std::vector<bool>(inside->line.PointCount(), true)}));
    EXPECT_FALSE(
        bg::BuildLineZFromSurface(Geometry::MakePolyline({{{1, 1}, {14, 4}}}), surface, nullptr));
}

/// The vertex of a rebuilt line at a place: its Z and whether it has a height.
std::optional<std::pair<double, bool>> VertexAt(const bg::BoundaryLine& line, double x, double y)
{
    for (std::size_t p = 0; p < line.line.PartCount(); ++p)
        for (std::size_t k = 0; k < line.line.Part(p).size(); ++k)
            if (line.line.Part(p)[k].x == x && line.line.Part(p)[k].y == y)
                return std::pair{line.line.Part(p)[k].z, bool(line.hasHeight[p][k])};
    return std::nullopt;
}

// Where the surface gives no elevation the DEM's cells are asked: the value of the cell that
// holds the vertex, -99 for a NoData cell, and no line when a vertex lies off the DEM. A vertex
// on an edge between a NoData cell and a data cell, exactly or moved off it by the areas' coarse
// grid to either side, takes the data cell's value; the paths of the line stay paths.
TEST(BoundaryGeometry, DrapedVerticesFallBackOnTheDemsCells)
{
    // The cells west of x = 2 are NoData, so the surface gives nothing next to them; the cell
    // from x = 2 to 3 holds 7.5.
    platform::raster::Grid<float> grid(platform::raster::GridGeometry(0, 10, 1, 10, 10), 5.0f,
                                       -1.0f);
    for (std::int64_t r = 0; r < 10; ++r) {
        grid(r, 0) = grid(r, 1) = -1.0f;
        grid(r, 2) = 7.5f;
    }
    const platform::testkit::TempFolder folder;
    const auto dem = platform::testkit::WriteGeoTiff(folder / "dem.tif", grid);
    const platform::analysis::RasterSurface surface(grid, 0.01);
    const TerrainCells cells(dem, 0.01);

    const auto line = bg::BuildLineZFromSurface(
        Geometry::MakePolyline({{{1, 1}, {2.2, 4}, {8, 2}}, {{2 - 0.004, 7}, {2.004, 5}}}), surface,
        &cells);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->line.PartCount(), 2u);
    EXPECT_EQ(VertexAt(*line, 1, 1), std::pair(bg::kNoElevation, false));
    EXPECT_EQ(VertexAt(*line, 2.2, 4), std::pair(7.5, true));
    EXPECT_EQ(VertexAt(*line, 8, 2), std::pair(5.0, true));
    EXPECT_EQ(VertexAt(*line, 2 - 0.004, 7), std::pair(7.5, true));
    EXPECT_EQ(VertexAt(*line, 2.004, 5), std::pair(7.5, true));
    EXPECT_FALSE(
        bg::BuildLineZFromSurface(Geometry::MakePolyline({{{8, 1}, {14, 4}}}), surface, &cells));
    // A rim moved 5 mm outward by the coarse grid is still on the DEM.
    EXPECT_TRUE(bg::BuildLineZFromSurface(Geometry::MakePolyline({{{1, 10.005}, {4, 10.005}}}),
                                          surface, &cells));
    EXPECT_FALSE(
        bg::BuildLineZFromSurface(Geometry::MakePolyline({{{1, 1}, {4, 4}}}), surface, nullptr));
}

// A line that crosses NoData cells keeps the stretches the surface drapes, with their heights
// wherever the bilinear surface changes, and is rebuilt from its own vertices in the gaps only: a
// vertex on NoData cells has no height and cuts the profile, a gap without a vertex of the line
// gets one at its middle. A real height of -99 is a height like any other. The grid's cells
// are 1 wide (centres at .5), a cell's height 10 + its column unless the case says otherwise;
// the line runs along the row edge y = 5 from the west edge to the east edge.
TEST(BoundaryGeometry, RebuiltLinesKeepTheDrapedStretchesAndRebuildTheGaps)
{
    struct Vertex {
        double x, z;
        bool hasHeight;
    };
    struct Case {
        const char* name;
        std::set<int> noData; // columns
        std::function<double(int)> height;
        std::vector<Vertex> vertices;
        std::vector<Profile> pieces;
    };
    const double no = bg::kNoElevation;
    const auto rising = [](int col) { return 10.0 + col; };
    // Heights -99 in columns 1 to 5, then 0.5 more a column.
    const auto flatAtMinus99 = [](int col) { return col <= 5 ? -99.0 : -99.0 + 0.5 * (col - 5); };
    const std::vector<Case> cases = {
        {"a NoData rim and a NoData hole two columns wide",
         {0, 6, 7},
         rising,
         {{0, no, false},
          {1.5, 11, true},
          {2.5, 12, true},
          {3.5, 13, true},
          {4.5, 14, true},
          {6.5, no, false},
          {8.5, 18, true},
          {9.5, 19, true},
          {10.5, 20, true},
          {11.5, 21, true},
          {12, 21, true}},
         {{{1.5, 11}, {2.5, 12}, {3.5, 13}, {4.5, 14}},
          {{8.5, 18}, {9.5, 19}, {10.5, 20}, {11.5, 21}, {12, 21}}}},
        {"a flat at -99 m beside a NoData rim",
         {0},
         flatAtMinus99,
         {{0, no, false},
          {1.5, -99, true},
          {2.5, -99, true},
          {3.5, -99, true},
          {4.5, -99, true},
          {5.5, -99, true},
          {6.5, -98.5, true},
          {7.5, -98, true},
          {8.5, -97.5, true},
          {9.5, -97, true},
          {10.5, -96.5, true},
          {11.5, -96, true},
          {12, -96, true}},
         {{{1.5, -99},
           {2.5, -99},
           {3.5, -99},
           {4.5, -99},
           {5.5, -99},
           {6.5, -98.5},
           {7.5, -98},
           {8.5, -97.5},
           {9.5, -97},
           {10.5, -96.5},
           {11.5, -96},
           {12, -96}}}},
    };
    const platform::testkit::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::raster::Grid<float> grid(platform::raster::GridGeometry(0, 10, 1, 1, 12, 10),
                                           0.0f, -1.0f);
        for (std::int64_t r = 0; r < 10; ++r)
            for (int col = 0; col < 12; ++col)
                grid(r, col) = c.noData.count(col) ? -1.0f : float(c.height(col));
        const auto dem = platform::testkit::WriteGeoTiff(folder / "dem.tif", grid);
        const platform::analysis::RasterSurface surface(grid, 0.01);
        const TerrainCells cells(dem, 0.01);
        const auto line =
            bg::BuildLineZFromSurface(Geometry::MakePolyline({{{0, 5}, {12, 5}}}), surface, &cells);
        ASSERT_TRUE(line);
        ASSERT_EQ(line->line.PartCount(), 1u);
        const auto& path = line->line.Part(0);
        ASSERT_EQ(path.size(), c.vertices.size());
        for (std::size_t k = 0; k < path.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(path[k].x, c.vertices[k].x);
            EXPECT_EQ(path[k].y, 5);
            EXPECT_EQ(path[k].z, c.vertices[k].z);
            EXPECT_EQ(line->hasHeight[0][k], c.vertices[k].hasHeight);
        }
        const auto profile = bg::GetBoundaryProfile(*line, 1.0, GroundMeasure());
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->pieces, c.pieces);
        EXPECT_EQ(profile->zmin, c.pieces.front().front().second);
        EXPECT_EQ(profile->zmax, c.pieces.back().back().second);
    }
}

// The heights of a boundary come from the vertices that have one: a vertex without one cuts its
// path into stretches, each sliced apart (no segment spans the gap), and a line without one
// height has no profile to slice. Which vertices have none is what the line says beside them,
// not their Z.
TEST(BoundaryGeometry, VerticesWithoutHeightsCutTheProfileIntoStretches)
{
    const double no = bg::kNoElevation;
    auto line = Geometry::MakePolyline(
        {{{0, 0, 102}, {10, 0, 100}, {20, 0, no}, {30, 0, 100}, {40, 0, 102}},
         {{0, 5, 101}, {0, 6, no}}});
    line.SetZAware(true);
    const bg::BoundaryLine rebuilt{line, {{true, true, false, true, true}, {true, false}}};
    const auto profile = bg::GetBoundaryProfile(rebuilt, 1.0, GroundMeasure());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->zmin, 100);
    EXPECT_EQ(profile->zmax, 102);
    EXPECT_EQ(profile->pieces,
              (std::vector<Profile>{{{0, 102}, {10, 100}}, {{30, 100}, {40, 102}}, {{40, 101}}}));
    EXPECT_EQ(profile->Length(), 20);
    // Two half valleys of 10 at level 101: each 5 wide, 2.5 in area, sqrt(26) wet and one
    // vertical side of 1 where the stretch ends below the level.
    const auto s = bg::SectionOf(101, *profile, false);
    EXPECT_NEAR(s.width, 10, 1e-12);
    EXPECT_NEAR(s.area, 5, 1e-12);
    EXPECT_NEAR(s.perimeter, 2 * (std::sqrt(26) + 1), 1e-12);

    // Heights at every vertex, as a draped line has them: -99 is the lowest.
    const auto asHeights =
        bg::GetBoundaryProfile(bg::BoundaryLine::Draped(line), 1.0, GroundMeasure());
    ASSERT_TRUE(asHeights);
    EXPECT_EQ(asHeights->zmin, no);
    ASSERT_EQ(asHeights->pieces.size(), 2u);

    auto nowhere = Geometry::MakePolyline({{{0, 0, no}, {10, 0, no}}});
    nowhere.SetZAware(true);
    const auto none = bg::GetBoundaryProfile({nowhere, {{false, false}}}, 1.0, GroundMeasure());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->HasHeights());
    // Flags that do not fit the line give no profile.
    EXPECT_FALSE(bg::GetBoundaryProfile({nowhere, {{false}}}, 1.0, GroundMeasure()));
}

// On a geographic grid lengths are metres on the ellipsoid: along a parallel the arc of the
// parallel, along a meridian the meridian's arc, by the textbook radii of curvature; on a
// projected grid map units.
TEST(BoundaryGeometry, GroundLengthsOnAGeographicGrid)
{
    platform::raster::GridGeometry grid(-106.0, 38.0, 1.0 / 1200, 1.0 / 1200, 2400, 1200);
    grid.ellipsoid = platform::raster::Ellipsoid{};
    const GroundMeasure measure(grid);
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double rad = M_PI / 180;
    const auto parallel = [&](double lat, double dlon) {
        const double s = std::sin(lat * rad);
        return a * std::cos(lat * rad) / std::sqrt(1 - e2 * s * s) * dlon * rad;
    };
    const auto meridian = [&](double lat, double dlat) {
        const double s = std::sin(lat * rad);
        return a * (1 - e2) / std::pow(1 - e2 * s * s, 1.5) * dlat * rad;
    };
    // 20 cells along the edge at 37.75 degrees, and 15 cells down from 37.6.
    const double west = -105.9, edge = 38.0 - 300.0 / 1200;
    EXPECT_NEAR(measure.Between({west, edge}, {west + 20.0 / 1200, edge}),
                parallel(edge, 20.0 / 1200), 1e-6 * parallel(edge, 20.0 / 1200));
    const double top = 38.0 - 480.0 / 1200;
    EXPECT_NEAR(measure.Between({west, top}, {west, top - 15.0 / 1200}),
                meridian(top - 7.5 / 1200, 15.0 / 1200), 1e-6 * meridian(top, 15.0 / 1200));
    // A diagonal is no longer than its two legs and longer than either.
    const double diagonal = measure.Between({west, top}, {west + 20.0 / 1200, top - 15.0 / 1200});
    EXPECT_LT(diagonal, parallel(top, 20.0 / 1200) + meridian(top, 15.0 / 1200));
    EXPECT_GT(diagonal, parallel(top, 20.0 / 1200));
    EXPECT_EQ(
        GroundMeasure(platform::raster::GridGeometry(0, 10, 1, 10, 10)).Between({0, 0}, {3, 4}), 5);
}

} // namespace
} // namespace morphology
