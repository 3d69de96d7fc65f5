#include "platform/analysis/Distance.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform::analysis
{

namespace
{

using raster::AnyGrid;
using raster::Grid;
using raster::GridGeometry;

constexpr std::int32_t kNone = -1;

// A parabola boundary of the lower envelope: the rational num / den, den > 0.
struct Boundary {
    std::int64_t num, den;
    bool infinite; // +/- infinity by the sign of num
};

bool Less(const Boundary& a, const Boundary& b)
{
    if (a.infinite || b.infinite) {
        if (a.infinite && b.infinite)
            return a.num < b.num;
        return a.infinite ? a.num < 0 : b.num > 0;
    }
    return __int128(a.num) * b.den < __int128(b.num) * a.den;
}

bool LessThanInteger(const Boundary& a, std::int64_t q)
{
    if (a.infinite)
        return a.num < 0;
    return a.num < q * a.den;
}

// Writes for every cell the row-major index of its nearest source (kNone without one) into
// nearest, one number per cell. Besides it, one more such array is all it holds.
template <class T> void NearestSources(const Grid<T>& sources, std::int32_t* nearest)
{
    const WorkThreadsScope workThreads(sources.CellCount());
    const std::int64_t rows = sources.Rows(), cols = sources.Cols();
    const std::size_t n = std::size_t(rows * cols);
    if (rows * cols > std::numeric_limits<std::int32_t>::max())
        throw Error(errors::kNotSupported, "EuclideanDistance",
                    "Euclidean distance takes grids of at most 2147483647 cells.");
    std::vector<std::int32_t> columnRow(n, kNone); // phase 1: nearest source in the column
    const bool parallel = rows * cols > detail::kParallelCells;

    detail::CancelPoints cancel("Euclidean distance");
    // Phase 1: down and up each column, keeping the upper source on ties (it comes first). The
    // columns go in bands, each swept row by row, so that memory is read in runs.
    constexpr std::int64_t kBand = 64;
    const std::int64_t bands = (cols + kBand - 1) / kBand;
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t band = 0; band < bands; ++band) {
        if (cancel.Stopped())
            continue;
        const std::int64_t c0 = band * kBand, c1 = std::min(cols, c0 + kBand);
        std::int32_t last[kBand];
        std::fill(last, last + kBand, kNone);
        for (std::int64_t r = 0; r < rows; ++r) {
            std::int32_t* out = columnRow.data() + r * cols;
            for (std::int64_t c = c0; c < c1; ++c) {
                if (!sources.IsNoData(r * cols + c))
                    last[c - c0] = std::int32_t(r);
                out[c] = last[c - c0];
            }
        }
        std::fill(last, last + kBand, kNone);
        for (std::int64_t r = rows - 1; r >= 0; --r) {
            std::int32_t* out = columnRow.data() + r * cols;
            for (std::int64_t c = c0; c < c1; ++c) {
                if (!sources.IsNoData(r * cols + c))
                    last[c - c0] = std::int32_t(r);
                const std::int32_t below = last[c - c0];
                std::int32_t& above = out[c];
                if (below != kNone && (above == kNone || below - r < r - above))
                    above = below;
            }
        }
    }

    cancel.Check();
    std::fill(nearest, nearest + n, kNone);
    // Phase 2: per row, the lower envelope of the parabolas (q - c)^2 + f(c), f(c) the squared
    // row distance to column c's nearest source.
#pragma omp parallel if (parallel)
    {
        const std::size_t width = std::size_t(cols);
        std::vector<std::int64_t> f(width);
        std::vector<std::int32_t> v(width);
        std::vector<Boundary> z(width + 1);
#pragma omp for schedule(static)
        for (std::int64_t r = 0; r < rows; ++r) {
            if (cancel.Stopped())
                continue;
            const std::int32_t* rowOf = columnRow.data() + r * cols;
            std::int64_t k = -1;
            for (std::int64_t q = 0; q < cols; ++q) {
                if (rowOf[q] == kNone)
                    continue;
                const std::int64_t dr = r - rowOf[q];
                f[std::size_t(q)] = dr * dr;
                if (k < 0) {
                    k = 0;
                    v[0] = std::int32_t(q);
                    z[0] = {-1, 1, true};
                    z[1] = {1, 1, true};
                    continue;
                }
                Boundary s;
                for (;;) {
                    const std::int64_t p = v[std::size_t(k)];
                    s = {(f[std::size_t(q)] + q * q) - (f[std::size_t(p)] + p * p), 2 * (q - p),
                         false};
                    // Drop a parabola that lies above the new one wherever it was lowest; keep
                    // one that only touches, as it may be the first of equally near sources.
                    if (!Less(s, z[std::size_t(k)]))
                        break;
                    --k;
                }
                ++k;
                v[std::size_t(k)] = std::int32_t(q);
                z[std::size_t(k)] = s;
                z[std::size_t(k) + 1] = {1, 1, true};
            }
            if (k < 0)
                continue; // no source anywhere: every cell of the row stays without one

            const std::int64_t last = k;
            k = 0;
            auto value = [&](std::int64_t j, std::int64_t q) {
                const std::int64_t p = v[std::size_t(j)];
                return (q - p) * (q - p) + f[std::size_t(p)];
            };
            std::int32_t* out = nearest + r * cols;
            for (std::int64_t q = 0; q < cols; ++q) {
                while (k < last && LessThanInteger(z[std::size_t(k) + 1], q))
                    ++k;
                const std::int64_t best = value(k, q);
                // Equally near parabolas are neighbours in the envelope.
                std::int64_t choice = k;
                auto better = [&](std::int64_t j) {
                    const std::int64_t pj = v[std::size_t(j)], pc = v[std::size_t(choice)];
                    const std::int32_t rj = rowOf[pj], rc = rowOf[pc];
                    return rj < rc || (rj == rc && pj < pc);
                };
                for (std::int64_t j = k - 1; j >= 0 && value(j, q) == best; --j)
                    if (better(j))
                        choice = j;
                for (std::int64_t j = k + 1; j <= last && value(j, q) == best; ++j)
                    if (better(j))
                        choice = j;
                const std::int32_t column = v[std::size_t(choice)];
                out[q] = std::int32_t(std::int64_t(rowOf[column]) * cols + column);
            }
        }
    }
    cancel.Check();
}

// Runs body(index, sourceIndex, squaredDistanceInCells) for every cell with a source within
// the maximum distance.
template <class Body>
void ForEachAllocatedCell(const detail::OperatorInputs& inputs, std::optional<double> maxDistance,
                          Body&& body)
{
    const WorkThreadsScope workThreads(inputs.Lattice().CellCount());
    const GridGeometry& lattice = inputs.Lattice();
    // The transform is exact in whole cells: in cells of two sizes the nearest source in cells
    // need not be the nearest on the ground.
    if (!lattice.IsSquare())
        throw Error(errors::kNotSupported, "EuclideanDistance",
                    "The cells of " + inputs[0].Name("the source raster") +
                        " are not square, and Euclidean distance takes square cells; set the "
                        "analysis environment's cell size to read it on square ones.");
    std::vector<std::int32_t> nearest(std::size_t(lattice.CellCount()));
    std::visit([&](auto g) { NearestSources(*g, nearest.data()); }, inputs[0].Get());
    const double limit = maxDistance ? *maxDistance / lattice.cellWidth : 0.0;
    const std::int64_t cols = lattice.cols;
#pragma omp parallel for schedule(static) if (lattice.CellCount() > detail::kParallelCells)
    for (std::int64_t r = 0; r < lattice.rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::size_t i = std::size_t(r * cols + c);
            const std::int64_t source = nearest[i];
            if (source == kNone)
                continue;
            const std::int64_t dr = r - source / cols, dc = c - source % cols;
            const std::int64_t squared = dr * dr + dc * dc;
            if (maxDistance && double(squared) > limit * limit)
                continue;
            body(std::int64_t(i), source, squared);
        }
}

} // namespace

Grid<float> EuclideanDistance(const GridRef& sources, std::optional<double> maxDistance,
                              const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {sources});
    Grid<float> out = detail::NoDataGrid<float>(inputs.Lattice());
    const double cellSize = inputs.Lattice().cellWidth;
    ForEachAllocatedCell(inputs, maxDistance,
                         [&](std::int64_t i, std::int64_t, std::int64_t squared) {
                             out[i] = float(std::sqrt(double(squared)) * cellSize);
                         });
    inputs.ApplyMask(out);
    return out;
}

AnyGrid EuclideanAllocation(const GridRef& sources, std::optional<double> maxDistance,
                            const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {sources});
    AnyGrid out = std::visit(
        [&](auto g) -> AnyGrid {
            using T = typename std::decay_t<decltype(*g)>::value_type;
            Grid<T> allocation(inputs.Lattice(), T{},
                               g->NoData().value_or(raster::DefaultNoData<T>()));
            const T noData = *allocation.NoData();
            std::fill(allocation.begin(), allocation.end(), noData);
            ForEachAllocatedCell(inputs, maxDistance,
                                 [&](std::int64_t i, std::int64_t source, std::int64_t) {
                                     allocation[i] = (*g)[source];
                                 });
            return allocation;
        },
        inputs[0].Get());
    inputs.ApplyMask(out);
    return out;
}

Grid<std::int32_t> NearestSourceIndex(const GridRef& sources, const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {sources});
    auto out = Grid<std::int32_t>::Uninitialized(inputs.Lattice(), kNone);
    std::visit([&](auto g) { NearestSources(*g, out.Data()); }, inputs[0].Get());
    inputs.ApplyMask(out);
    return out;
}

} // namespace platform::analysis
