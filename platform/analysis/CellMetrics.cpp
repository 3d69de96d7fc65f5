#include "platform/analysis/CellMetrics.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/OperatorInputs.h"

#include <algorithm>
#include <cmath>
#include <geodesic.h>
#include <numbers>

namespace platform::analysis
{
namespace
{

constexpr double kDegrees = 180.0 / std::numbers::pi;

// The factors of a row whose steps are known: east and west exactly 1.
void SetFactors(std::array<double, 8>& factor, const std::array<double, 8>& step)
{
    for (std::size_t k = 0; k < 8; ++k)
        factor[k] = k % 4 == 0 ? 1.0 : step[0] / step[k];
}

// The ellipsoid's authalic function q (Snyder, "Map projections: a working manual", 1987, eq.
// 3-12): the area of the band between two latitudes is a^2 (q(north) - q(south)) / 2 per radian
// of longitude.
double Authalic(double latitude, double e)
{
    const double s = std::sin(latitude);
    if (e < 1e-12)
        return 2.0 * s;
    const double es = e * s;
    return (1.0 - e * e) * (s / (1.0 - es * es) - std::log((1.0 - es) / (1.0 + es)) / (2.0 * e));
}

} // namespace

CellMetrics::CellMetrics(const raster::GridGeometry& g)
{
    const double w = g.cellWidth, h = g.cellHeight;
    if (!g.ellipsoid) {
        Row row;
        if (g.IsSquare()) {
            // The constants themselves, so that square grids compare drops as they always have.
            for (std::size_t k = 0; k < 8; ++k) {
                row.step[k] = d8::kLength[k] * w;
                row.factor[k] = d8::kInverseLength[k];
            }
        } else {
            const double diagonal = std::hypot(w, h);
            row.step = {w, diagonal, h, diagonal, w, diagonal, h, diagonal};
            SetFactors(row.factor, row.step);
        }
        row.area = w * h;
        row.height = h;
        m_rows.push_back(row);
        m_edgeWidths.push_back(w);
        return;
    }

    const raster::Ellipsoid& e = *g.ellipsoid;
    const double flattening = e.inverseFlattening > 0.0 ? 1.0 / e.inverseFlattening : 0.0;
    geod_geodesic geodesic;
    geod_init(&geodesic, e.semiMajorAxis, flattening);
    const double eccentricity = std::sqrt(flattening * (2.0 - flattening));
    const double toDegrees = e.radiansPerUnit * kDegrees;
    const double dLon = w * toDegrees;
    auto latitude = [&](double y) { return std::clamp(y * toDegrees, -90.0, 90.0); };
    auto distance = [&](double lat1, double lat2, double lon2) {
        double s = 0.0;
        geod_inverse(&geodesic, lat1, 0.0, lat2, lon2, &s, nullptr, nullptr);
        return s;
    };
    const std::int64_t rows = g.rows;
    // Between the centres of row r and of row r + 1 (r from -1, a row north of the grid, to
    // rows - 1, the grid's last row and the one south of it): straight and diagonally.
    std::vector<double> down(std::size_t(rows + 1)), diagonal(std::size_t(rows + 1));
    m_rows.resize(std::size_t(rows));
    m_edgeWidths.resize(std::size_t(rows + 1));
    const double radius = e.semiMajorAxis;
#pragma omp parallel for schedule(static) if (rows > 256)
    for (std::int64_t r = -1; r < rows; ++r) {
        const double here = latitude(g.CellCenterY(r)), below = latitude(g.CellCenterY(r + 1));
        down[std::size_t(r + 1)] = distance(here, below, 0.0);
        diagonal[std::size_t(r + 1)] = distance(here, below, dLon);
        // The parallel through the north edge of row r + 1.
        const double edge = latitude(g.EdgeY(r + 1)) / kDegrees;
        const double es = eccentricity * std::sin(edge);
        m_edgeWidths[std::size_t(r + 1)] =
            radius * std::cos(edge) / std::sqrt(1.0 - es * es) * dLon / kDegrees;
    }
#pragma omp parallel for schedule(static) if (rows > 256)
    for (std::int64_t r = 0; r < rows; ++r) {
        Row& row = m_rows[std::size_t(r)];
        const double centre = latitude(g.CellCenterY(r));
        const double width = distance(centre, centre, dLon);
        const double north = down[std::size_t(r)], south = down[std::size_t(r + 1)];
        const double northDiagonal = diagonal[std::size_t(r)];
        const double southDiagonal = diagonal[std::size_t(r + 1)];
        row.step = {width, southDiagonal, south, southDiagonal,
                    width, northDiagonal, north, northDiagonal};
        SetFactors(row.factor, row.step);
        const double top = latitude(g.EdgeY(r)), bottom = latitude(g.EdgeY(r + 1));
        row.height = distance(bottom, top, 0.0);
        row.area = radius * radius * (dLon / kDegrees) *
                   std::abs(Authalic(top / kDegrees, eccentricity) -
                            Authalic(bottom / kDegrees, eccentricity)) /
                   2.0;
    }
}

} // namespace platform::analysis
