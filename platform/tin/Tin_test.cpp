#include "platform/com/Error.h"
#include "platform/testkit/TempFolder.h"
#include "platform/tin/Tin.h"
#include "platform/tin/TinDataset.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>

namespace
{

using platform::geometry::Geometry;
using platform::geometry::Path;
using platform::geometry::Point;
using platform::tin::Tin;

// The plane z = 2 + x / 2 over the square 0..10 x 0..10, nodes every 2.5 (cocircular sets of
// four, which the triangulation has to settle).
Tin InclinedPlane()
{
    std::vector<Point> points;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            points.push_back({2.5 * i, 2.5 * j, 2 + 1.25 * i});
    return Tin::FromPoints(points, {}, "LOCAL_CS[\"plane\"]");
}

Geometry Square(double x0, double y0, double x1, double y1)
{
    return Geometry::MakePolygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
}

// Below h the plane covers 0 <= x < 2 (h - 2): A = 10 * that width, V = integral of (h - z).
TEST(Tin, InclinedPlaneAreaAndVolumeByHand)
{
    Tin tin = InclinedPlane();
    const auto all = Square(0, 0, 10, 10);
    tin.InsertConstraint(all);
    tin.SelectTriangles(all);
    struct Case {
        double h, area, volume;
    };
    for (const Case c : {Case{2, 0, 0}, Case{3, 20, 10}, Case{4.5, 50, 62.5}, Case{7, 100, 250},
                         Case{9, 100, 450}, Case{1, 0, 0}}) {
        SCOPED_TRACE(c.h);
        const auto below = tin.AreaVolumeBelow(c.h);
        EXPECT_NEAR(below.planArea, c.area, 1e-9);
        EXPECT_NEAR(below.volume, c.volume, 1e-9);
        // The surface rises 1 in 2: its own area is the plan area times sqrt(1 + 1/4).
        EXPECT_NEAR(below.surfaceArea, c.area * std::sqrt(1.25), 1e-9);
    }
}

// A polygon whose outline cuts across the triangles: after its insertion the selected
// triangles make up exactly the polygon, and the plane below h is measured over it alone.
TEST(Tin, InsertedOutlineSelectsExactlyThePolygon)
{
    Tin tin = InclinedPlane();
    const auto area =
        Geometry::MakePolygon({{{1.3, 1.1}, {8.7, 2.2}, {7.9, 8.3}, {3.1, 9.6}, {1.3, 1.1}},
                               {{4, 4}, {5, 4}, {5, 5}, {4, 5}, {4, 4}}});
    tin.InsertConstraint(area);
    EXPECT_GT(tin.SelectTriangles(area), 0u);
    const auto everything = tin.AreaVolumeBelow(100);
    EXPECT_NEAR(everything.planArea, area.Area(), 1e-9);
    // New nodes lie on the plane: the surface is unchanged.
    for (const auto& node : tin.Nodes())
        EXPECT_NEAR(node.z, 2 + node.x / 2, 1e-9);
    EXPECT_NEAR(*tin.ElevationAt(6.3, 7.1), 2 + 6.3 / 2, 1e-9);
    tin.ClearTriangleSelection();
    EXPECT_EQ(tin.SelectedTriangleCount(), 0u);
    EXPECT_EQ(tin.AreaVolumeBelow(100).planArea, 0);
}

// The cone pit z = k r from rings of 360 nodes: A = pi (h/k)^2 and V = pi h^3 / (3 k^2).
TEST(Tin, ConePitWithinAThousandth)
{
    const double k = 0.5;
    std::vector<Point> points = {{0, 0, 0}};
    for (int ring = 1; ring <= 40; ++ring)
        for (int a = 0; a < 360; ++a) {
            const double r = 2.5 * ring, t = a * std::numbers::pi / 180;
            points.push_back({r * std::cos(t), r * std::sin(t), k * r});
        }
    Tin tin = Tin::FromPoints(points);
    tin.SelectTriangles(Square(-200, -200, 200, 200));
    for (const double h : {5.0, 20.0, 37.5}) {
        SCOPED_TRACE(h);
        const auto below = tin.AreaVolumeBelow(h);
        const double area = std::numbers::pi * (h / k) * (h / k);
        const double volume = std::numbers::pi * h * h * h / (3 * k * k);
        EXPECT_NEAR(below.planArea / area, 1, 1e-3);
        EXPECT_NEAR(below.volume / volume, 1, 1e-3);
    }
}

// Elevations and draped lines: none outside the data area, Z at every triangle-edge crossing,
// the part of a line outside dropped.
TEST(Tin, SurfaceOfPointsAndLines)
{
    const Tin tin = InclinedPlane();
    EXPECT_FALSE(tin.ElevationAt(10.5, 5));
    EXPECT_NEAR(*tin.ElevationAt(10, 5), 7, 1e-12);
    EXPECT_NEAR(*tin.ElevationAt(2.5, 5), 3.25, 1e-12);
    const auto line = Geometry::MakePolyline({{{-5, 1}, {6, 1}, {6, 14}}});
    const auto draped = tin.InterpolateShape(line);
    ASSERT_EQ(draped.PartCount(), 1u);
    EXPECT_TRUE(draped.HasZ());
    const auto& path = draped.Part(0);
    EXPECT_NEAR(path.front().x, 0, 1e-12);
    EXPECT_NEAR(path.back().y, 10, 1e-12);
    for (const auto& p : path)
        EXPECT_NEAR(p.z, 2 + p.x / 2, 1e-9);
    // Every column and diagonal crossed on the way: more vertices than the line had.
    EXPECT_GT(path.size(), 8u);
    EXPECT_TRUE(tin.InterpolateShape(Geometry::MakePolyline({{{20, 20}, {30, 30}}})).IsEmpty());
}

TEST(Tin, StoredTinReadsBackAndADamagedOneIsRefused)
{
    platform::testkit::TempFolder folder("qv_tin");
    std::vector<Point> points;
    for (int i = 0; i < 30; ++i)
        points.push_back({std::cos(i * 1.7) * i, std::sin(i * 1.3) * i, double(i % 7)});
    const Path breakline = {{-20, -3, 1}, {0, 0, 2}, {15, 5, 3}};
    const Tin tin = Tin::FromPoints(points, std::span(&breakline, 1), "LOCAL_CS[\"x\"]");
    const auto path = folder.Path() / "terrain.tin";
    platform::tin::TinDataset::Write(tin, folder.Path() / "terrain");
    const Tin back = platform::tin::TinDataset::Read(path);
    EXPECT_EQ(back.SpatialReferenceWkt(), "LOCAL_CS[\"x\"]");
    EXPECT_EQ(back.NodeCount(), tin.NodeCount());
    EXPECT_EQ(back.TriangleCount(), tin.TriangleCount());
    EXPECT_EQ(back.ConstraintEdges().size(), tin.ConstraintEdges().size());
    for (const auto& p : {Point{1, 1}, Point{-3, 2}, Point{5, -4}})
        EXPECT_EQ(back.ElevationAt(p.x, p.y), tin.ElevationAt(p.x, p.y));

    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto refused = [&](const std::string& content, const std::string& why) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        try {
            platform::tin::TinDataset::Read(path);
            ADD_FAILURE() << "read " << why;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(), "TIN " + path.string() + ": " + why);
        }
    };
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x40;
    refused(flipped, "the file is damaged (its checksum does not match).");
    refused(bytes.substr(0, bytes.size() - 9),
            "the file is damaged (its checksum does not match).");
    refused("GIF89a and more", "not a TIN file.");
}

} // namespace
