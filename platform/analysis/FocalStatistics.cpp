/*
 * Computes a moving-window statistic for each cell of a raster. The neighbourhood is first turned
 * into a list of row and column offsets, which is the same for every cell. The output cell type is
 * then chosen from the input type and the statistic, and a parallel loop over the rows gathers the
 * values under the window and reduces them to one number. Output cells start as NoData and are
 * written only when a result is valid, so skipping a cell is how it becomes NoData.
 */
#include "platform/analysis/FocalStatistics.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace platform::analysis
{

namespace
{

using raster::AnyGrid;
using raster::Grid;

struct Offset {
    int row, col;
};

// Lists the window cells relative to its centre. Throws when there are none, as for a zero or
// negative size, a negative radius or a NaN radius, so callers can rely on at least one offset.
std::vector<Offset> Offsets(const Neighbourhood& n)
{
    std::vector<Offset> offsets;
    if (n.shape == Neighbourhood::Shape::Rectangle) {
        const int rows = std::max(0, n.height), cols = std::max(0, n.width);
        // Division truncates toward zero, so an even size reaches further south or east: 4 rows
        // give -3/2 = -1 up to 2, and 3 rows give -1 to 1. The rows > 0 test is needed because 0
        // rows would otherwise still yield r = 0.
        for (int r = -(rows - 1) / 2; rows > 0 && r <= rows / 2; ++r)
            for (int c = -(cols - 1) / 2; cols > 0 && c <= cols / 2; ++c)
                offsets.push_back({r, c});
    } else if (n.radius >= 0) {
        // Whole steps suffice, as offsets are integers. Radius 1.5 gives reach 1, and the corners
        // pass too because 1 + 1 <= 2.25.
        const int reach = int(std::floor(n.radius));
        for (int r = -reach; r <= reach; ++r)
            for (int c = -reach; c <= reach; ++c)
                if (r * r + c * c <= n.radius * n.radius)
                    offsets.push_back({r, c});
    }
    if (offsets.empty())
        throw Error(errors::kInvalidArgument, "FocalStatistics",
                    "The neighbourhood of the focal statistics holds no cell.");
    return offsets;
}

// The statistic of `values` (not empty); sorts them.
double Statistic(FocalStatistic statistic, std::vector<double>& values)
{
    const double n = double(values.size());
    switch (statistic) {
    case FocalStatistic::Mean: {
        double sum = 0;
        for (double v : values)
            sum += v;
        return sum / n;
    }
    case FocalStatistic::Sum: {
        double sum = 0;
        for (double v : values)
            sum += v;
        return sum;
    }
    case FocalStatistic::Maximum:
        return *std::max_element(values.begin(), values.end());
    case FocalStatistic::Minimum:
        return *std::min_element(values.begin(), values.end());
    case FocalStatistic::Range: {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        return *hi - *lo;
    }
    case FocalStatistic::Std: {
        double sum = 0;
        for (double v : values)
            sum += v;
        const double mean = sum / n;
        double squares = 0;
        for (double v : values)
            squares += (v - mean) * (v - mean);
        // Divides by n, not n - 1, so a single value gives 0 instead of a division by zero.
        return std::sqrt(squares / n);
    }
    case FocalStatistic::Majority:
    case FocalStatistic::Variety: {
        // Sorting puts equal values side by side, so each pass of the loop below consumes one run.
        // For 1, 2, 2, 4 it sees three runs: Variety is 3 and Majority is 2.
        std::sort(values.begin(), values.end());
        double best = values[0];
        std::size_t bestCount = 0, distinct = 0;
        for (std::size_t i = 0; i < values.size();) {
            std::size_t j = i;
            while (j < values.size() && values[j] == values[i])
                ++j;
            ++distinct;
            // The strict comparison keeps the earlier run on a tie, which after sorting is the
            // smaller value.
            if (j - i > bestCount) {
                bestCount = j - i;
                best = values[i];
            }
            i = j;
        }
        return statistic == FocalStatistic::Majority ? best : double(distinct);
    }
    }
    return 0;
}

template <class R, class T>
Grid<R> Focal(const Grid<T>& in, const std::vector<Offset>& offsets, FocalStatistic statistic,
              bool ignoreNoData)
{
    const WorkThreadsScope workThreads(in.CellCount());
    Grid<R> out(in.Geometry(), raster::DefaultNoData<R>(), raster::DefaultNoData<R>());
    const std::int64_t rows = in.Rows(), cols = in.Cols();
    detail::CancelPoints cancel("Focal statistics");
#pragma omp parallel if (rows * cols > detail::kParallelCells)
    {
        // Declared inside the parallel region, so each thread has its own buffer and may let
        // Statistic reorder it. It is cleared for each cell but keeps its capacity.
        std::vector<double> values;
        values.reserve(offsets.size());
#pragma omp for schedule(static)
        for (std::int64_t r = 0; r < rows; ++r) {
            // An OpenMP loop cannot be left with break, so the remaining rows are skipped one by
            // one.
            if (cancel.Stopped())
                continue;
            for (std::int64_t c = 0; c < cols; ++c) {
                values.clear();
                bool complete = true;
                for (const Offset& o : offsets) {
                    const std::int64_t rr = r + o.row, cc = c + o.col;
                    if (!in.Contains(rr, cc) || in.IsNoData(rr, cc)) {
                        complete = false;
                        continue;
                    }
                    values.push_back(double(in(rr, cc)));
                }
                if (values.empty() || (!complete && !ignoreNoData))
                    continue;
                const double v = Statistic(statistic, values);
                if constexpr (std::is_integral_v<R>) {
                    // Converting an out-of-range double to an integer is undefined, so such cells
                    // stay NoData: an Int32 sum of 2147483648 is dropped. The lowest value is
                    // excluded as well, since it marks NoData in Int32 results.
                    if (v <= double(std::numeric_limits<R>::lowest()) ||
                        v > double(std::numeric_limits<R>::max()))
                        continue;
                }
                out(r, c) = R(v);
            }
        }
    }
    cancel.Check();
    return out;
}

} // namespace

AnyGrid FocalStatistics(const GridRef& input, const Neighbourhood& neighbourhood,
                        FocalStatistic statistic, bool ignoreNoData, const AnalysisEnvironment& env)
{
    const std::vector<Offset> offsets = Offsets(neighbourhood);
    detail::OperatorInputs inputs(env, {input});
    // The branches return grids of different types, so the lambda has to name AnyGrid as its
    // return type.
    AnyGrid out = std::visit(
        [&](auto g) -> AnyGrid {
            using T = typename std::decay_t<decltype(*g)>::value_type;
            constexpr bool wide = std::is_same_v<T, double>;
            using Real = std::conditional_t<wide, double, float>;
            const bool real = statistic == FocalStatistic::Mean || statistic == FocalStatistic::Std;
            if (real)
                return Focal<Real>(*g, offsets, statistic, ignoreNoData);
            if (statistic == FocalStatistic::Variety || std::is_integral_v<T>)
                return Focal<std::int32_t>(*g, offsets, statistic, ignoreNoData);
            return Focal<T>(*g, offsets, statistic, ignoreNoData);
        },
        inputs[0].Get());
    inputs.ApplyMask(out);
    return out;
}

} // namespace platform::analysis
