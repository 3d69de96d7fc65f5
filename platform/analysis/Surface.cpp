#include "platform/analysis/Surface.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/CellMetrics.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::analysis
{

namespace
{

using raster::Grid;
using raster::GridGeometry;

constexpr double kDegrees = 180.0 / std::numbers::pi;

// Calls out(index, window) for every data cell with its 3x3 window, north-west to south-east row
// by row; a neighbour that is NoData or beyond the edge reads as the centre.
template <class T, class Out> void ForEachWindow(const Grid<T>& z, Out&& out)
{
    const WorkThreadsScope workThreads(z.CellCount());
    const std::int64_t rows = z.Rows(), cols = z.Cols();
    detail::CancelPoints cancel("Surface");
#pragma omp parallel for schedule(static) if (rows * cols > detail::kParallelCells)
    for (std::int64_t r = 0; r < rows; ++r) {
        if (cancel.Stopped())
            continue;
        for (std::int64_t c = 0; c < cols; ++c) {
            if (z.IsNoData(r, c))
                continue;
            const double centre = double(z(r, c));
            std::array<double, 9> w;
            for (int k = 0; k < 9; ++k) {
                const std::int64_t rr = r + k / 3 - 1, cc = c + k % 3 - 1;
                w[std::size_t(k)] =
                    z.Contains(rr, cc) && !z.IsNoData(rr, cc) ? double(z(rr, cc)) : centre;
            }
            out(r * cols + c, w);
        }
    }
    cancel.Check();
}

// The spacing of each row's cells on the ground (CellMetrics): across, from the centre of one
// cell to the next in the row, and along the column, half the way from the row above to the
// row below.
struct RowSpacing {
    std::vector<double> across, along;
    explicit RowSpacing(const GridGeometry& g)
    {
        const CellMetrics metrics(g);
        for (std::int64_t r = 0; r < g.rows; ++r) {
            across.push_back(metrics.Step(r, 0));
            along.push_back(0.5 * (metrics.Step(r, 2) + metrics.Step(r, 6)));
        }
    }
};

// Calls out(index, dzdx, dzdy) for every data cell, with the gradient towards east and north in
// elevation units per map unit (per metre on a geographic grid).
template <class T, class Out> void ForEachGradient(const Grid<T>& z, double zFactor, Out&& out)
{
    const RowSpacing spacing(z.Geometry());
    const std::int64_t cols = z.Cols();
    ForEachWindow(z, [&](std::int64_t i, const std::array<double, 9>& w) {
        const std::size_t r = std::size_t(i / cols);
        const double scaleX = zFactor / (8.0 * spacing.across[r]);
        const double scaleY = zFactor / (8.0 * spacing.along[r]);
        const double dzdx = ((w[2] + 2 * w[5] + w[8]) - (w[0] + 2 * w[3] + w[6])) * scaleX;
        const double dzdy = ((w[0] + 2 * w[1] + w[2]) - (w[6] + 2 * w[7] + w[8])) * scaleY;
        out(i, dzdx, dzdy);
    });
}

template <class R, class Body>
Grid<R> RunSurface(const GridRef& surface, const AnalysisEnvironment& env, Body&& body)
{
    detail::OperatorInputs inputs(env, {surface});
    Grid<R> out = detail::NoDataGrid<R>(inputs.Lattice());
    std::visit([&](auto z) { body(*z, out); }, inputs[0].Get());
    inputs.ApplyMask(out);
    return out;
}

} // namespace

Grid<float> Slope(const GridRef& surface, SlopeUnit unit, double zFactor,
                  const AnalysisEnvironment& env)
{
    return RunSurface<float>(surface, env, [&](const auto& z, Grid<float>& out) {
        ForEachGradient(z, zFactor, [&](std::int64_t i, double dzdx, double dzdy) {
            const double rise = std::hypot(dzdx, dzdy);
            out[i] = float(unit == SlopeUnit::Degrees ? std::atan(rise) * kDegrees : 100.0 * rise);
        });
    });
}

Grid<float> Aspect(const GridRef& surface, const AnalysisEnvironment& env)
{
    return RunSurface<float>(surface, env, [&](const auto& z, Grid<float>& out) {
        ForEachGradient(z, 1.0, [&](std::int64_t i, double dzdx, double dzdy) {
            if (dzdx == 0.0 && dzdy == 0.0) {
                out[i] = -1.0f;
                return;
            }
            // Downslope is against the gradient; its bearing clockwise from north.
            double bearing = std::atan2(-dzdx, -dzdy) * kDegrees;
            if (bearing < 0.0)
                bearing += 360.0;
            float value = float(bearing);
            if (value >= 360.0f)
                value = 0.0f;
            out[i] = value;
        });
    });
}

Grid<std::int32_t> Hillshade(const GridRef& surface, double azimuth, double altitude,
                             double zFactor, const AnalysisEnvironment& env)
{
    const double az = azimuth / kDegrees, alt = altitude / kDegrees;
    // Unit vector towards the light: east, north, up.
    const double lx = std::sin(az) * std::cos(alt), ly = std::cos(az) * std::cos(alt),
                 lz = std::sin(alt);
    return RunSurface<std::int32_t>(surface, env, [&](const auto& z, Grid<std::int32_t>& out) {
        ForEachGradient(z, zFactor, [&](std::int64_t i, double dzdx, double dzdy) {
            // The surface normal is (-dz/dx, -dz/dy, 1), normalised.
            const double cosine =
                (-dzdx * lx - dzdy * ly + lz) / std::sqrt(1.0 + dzdx * dzdx + dzdy * dzdy);
            out[i] = std::int32_t(std::lround(255.0 * std::max(0.0, cosine)));
        });
    });
}

Grid<float> Curvature(const GridRef& surface, double zFactor, const AnalysisEnvironment& env)
{
    return RunSurface<float>(surface, env, [&](const auto& z, Grid<float>& out) {
        const RowSpacing spacing(z.Geometry());
        const std::int64_t cols = z.Cols();
        ForEachWindow(z, [&](std::int64_t i, const std::array<double, 9>& w) {
            const double width = spacing.across[std::size_t(i / cols)];
            const double height = spacing.along[std::size_t(i / cols)];
            const double scaleX = zFactor / (width * width), scaleY = zFactor / (height * height);
            const double d = ((w[3] + w[5]) / 2 - w[4]) * scaleX;
            const double e = ((w[1] + w[7]) / 2 - w[4]) * scaleY;
            out[i] = float(-200.0 * (d + e));
        });
    });
}

} // namespace platform::analysis
