#include "platform/analysis/CellMetrics.h"
#include "platform/analysis/D8.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace
{

using platform::analysis::CellMetrics;
using platform::raster::Ellipsoid;
using platform::raster::GridGeometry;
namespace d8 = platform::analysis::d8;

constexpr double kRadian = std::numbers::pi / 180.0;

TEST(CellMetrics, ProjectedCellsMeasureTheirWidthHeightAndDiagonal)
{
    const CellMetrics square(GridGeometry{0, 100, 10, 5, 5});
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(square.Step(3, k), d8::kLength[std::size_t(k)] * 10);
        // Exactly the factors drops were always compared with.
        EXPECT_EQ(square.DropFactors(3)[std::size_t(k)], d8::kInverseLength[std::size_t(k)]);
    }
    EXPECT_EQ(square.Area(0), 100.0);

    const CellMetrics wide(GridGeometry{0, 100, 30, 10, 4, 5});
    const double diagonal = std::sqrt(30.0 * 30.0 + 10.0 * 10.0);
    const double steps[8] = {30, diagonal, 10, diagonal, 30, diagonal, 10, diagonal};
    for (int k = 0; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(wide.Step(4, k), steps[k]);
        EXPECT_DOUBLE_EQ(wide.DropFactors(4)[std::size_t(k)], 30.0 / steps[k]);
    }
    EXPECT_EQ(wide.Area(2), 300.0);
    EXPECT_EQ(wide.Height(2), 10.0);
    EXPECT_EQ(wide.EdgeWidth(5), 30.0);
}

// On a sphere every length has a closed form: along a row the great circle between the centres,
// along a column the arc of latitude, diagonally the haversine, and a cell's area the zone between
// its edges' latitudes.
TEST(CellMetrics, GeographicCellsOnASphereMatchSphericalTrigonometry)
{
    const double radius = 6371000.0;
    GridGeometry g{10.0, 71.0, 0.5, 0.25, 6, 8}; // rows centred from 70.875 down to 69.125 N
    g.ellipsoid = Ellipsoid{radius, 0.0, kRadian};
    const CellMetrics metrics(g);
    auto haversine = [&](double lat1, double lat2, double dLon) {
        const double a = std::pow(std::sin((lat2 - lat1) * kRadian / 2), 2) +
                         std::cos(lat1 * kRadian) * std::cos(lat2 * kRadian) *
                             std::pow(std::sin(dLon * kRadian / 2), 2);
        return 2 * radius * std::asin(std::sqrt(a));
    };
    for (std::int64_t r = 0; r < g.rows; ++r) {
        SCOPED_TRACE(r);
        const double lat = 71.0 - 0.25 * (double(r) + 0.5);
        const double width =
            2 * radius * std::asin(std::cos(lat * kRadian) * std::sin(0.25 * kRadian));
        const double height = radius * 0.25 * kRadian;
        const double south = haversine(lat, lat - 0.25, 0.5),
                     north = haversine(lat, lat + 0.25, 0.5);
        const double expected[8] = {width, south, height, south, width, north, height, north};
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(metrics.Step(r, k), expected[k], 1e-6) << "neighbour " << k;
            EXPECT_NEAR(metrics.DropFactors(r)[std::size_t(k)], width / expected[k], 1e-12);
        }
        const double top = (lat + 0.125) * kRadian, bottom = (lat - 0.125) * kRadian;
        EXPECT_NEAR(metrics.Area(r),
                    radius * radius * 0.5 * kRadian * (std::sin(top) - std::sin(bottom)), 1e-3);
        EXPECT_NEAR(metrics.Height(r), height, 1e-6);
        EXPECT_NEAR(metrics.EdgeWidth(r), radius * std::cos(top) * 0.5 * kRadian, 1e-6);
    }
}

// On the WGS 84 ellipsoid, against the textbook radii of curvature: a row's width is the arc of
// its parallel, a column step the integral of the meridian's radius between the centres, and the
// area of a cell the integral of both (Simpson's rule, far finer than the tolerances).
TEST(CellMetrics, GeographicCellsOnTheEllipsoidMatchItsRadiiOfCurvature)
{
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    auto meridian = [&](double lat) {
        return a * (1 - e2) / std::pow(1 - e2 * std::pow(std::sin(lat), 2), 1.5);
    };
    auto normal = [&](double lat) { return a / std::sqrt(1 - e2 * std::pow(std::sin(lat), 2)); };
    auto integral = [](auto fn, double from, double to) {
        const int n = 200;
        const double h = (to - from) / n;
        double sum = fn(from) + fn(to);
        for (int i = 1; i < n; ++i)
            sum += fn(from + i * h) * (i % 2 ? 4 : 2);
        return sum * h / 3;
    };
    // Five-minute cells, not quite square, around 36.5 N.
    const double dLon = 0.083334105, dLat = 0.083333333;
    GridGeometry g{-105.0, 36.75, dLon, dLat, 4, 6};
    g.ellipsoid = Ellipsoid{};
    const CellMetrics metrics(g);
    for (std::int64_t r = 0; r < g.rows; ++r) {
        SCOPED_TRACE(r);
        const double lat = (36.75 - dLat * (double(r) + 0.5)) * kRadian;
        const double width = normal(lat) * std::cos(lat) * dLon * kRadian;
        const double south = integral(meridian, lat - dLat * kRadian, lat);
        // The geodesic between two centres of a row is a little shorter than their parallel.
        EXPECT_NEAR(metrics.Step(r, 0) / width, 1.0, 1e-7);
        EXPECT_NEAR(metrics.Step(r, 2) / south, 1.0, 1e-9);
        EXPECT_NEAR(metrics.Step(r, 6) / integral(meridian, lat, lat + dLat * kRadian), 1.0, 1e-9);
        const double across =
            normal(lat - dLat * kRadian / 2) * std::cos(lat - dLat * kRadian / 2) * dLon * kRadian;
        EXPECT_NEAR(metrics.Step(r, 1) / std::hypot(across, south), 1.0, 1e-6);
        const double area = integral(
            [&](double phi) {
                return meridian(phi) * normal(phi) * std::cos(phi) * dLon * kRadian;
            },
            lat - dLat * kRadian / 2, lat + dLat * kRadian / 2);
        EXPECT_NEAR(metrics.Area(r) / area, 1.0, 1e-9);
    }
    // The width shrinks with the cosine of the latitude: at 36.5 N a five-minute cell is 7.46 km
    // wide and 9.25 km high, so that degrees taken as square lengths send the flow wrong.
    EXPECT_NEAR(metrics.Step(2, 0), 7462.0, 1.0);
    EXPECT_NEAR(metrics.Step(2, 2), 9247.4, 1.0);
}

} // namespace
