#include "platform/analysis/SliceVolume.h"

#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <omp.h>

namespace platform::analysis
{
namespace
{

/// Cells per block: the unit of work whose partial sums are combined in block order.
constexpr std::int64_t kBlockCells = 1 << 16;

/// Counts and sums of elevation above a base, per interval between sorted planes: interval k
/// holds the cells with planes[k-1] <= z < planes[k] (interval 0 those below the lowest plane,
/// the last those at or above the highest).
struct Intervals {
    std::vector<std::int64_t> count;
    std::vector<double> sum;
    explicit Intervals(std::size_t n = 0) : count(n, 0), sum(n, 0.0) {}
    void Add(const Intervals& other)
    {
        for (std::size_t k = 0; k < count.size(); ++k) {
            count[k] += other.count[k];
            sum[k] += other.sum[k];
        }
    }
};

/// Finds the interval of an elevation: a table over the planes' range, finer than their
/// spacing, gives the first candidate, and a step or two over the sorted planes settles it.
class IntervalFinder
{
  public:
    explicit IntervalFinder(const std::vector<double>& sorted) : m_sorted(sorted)
    {
        m_low = sorted.front();
        const double span = sorted.back() - m_low;
        const std::size_t bins = 4 * sorted.size() + 1;
        m_scale = span > 0 ? double(bins) / span : 0.0;
        m_first.resize(bins + 1);
        for (std::size_t b = 0; b <= bins; ++b) {
            const double start = m_scale > 0 ? m_low + double(b) / m_scale : m_low;
            m_first[b] = std::uint32_t(std::upper_bound(sorted.begin(), sorted.end(), start) -
                                       sorted.begin());
        }
    }
    /// The number of planes at or below z: the cell lies strictly below every later one.
    std::size_t operator()(double z) const
    {
        if (z < m_low)
            return 0;
        const double position = (z - m_low) * m_scale;
        std::size_t k =
            position < double(m_first.size() - 1) ? m_first[std::size_t(position)] : m_first.back();
        // The table's entry counts the planes up to the bin's start; the planes inside the bin
        // up to z follow.
        while (k < m_sorted.size() && m_sorted[k] <= z)
            ++k;
        return k;
    }

  private:
    const std::vector<double>& m_sorted;
    double m_low = 0.0;
    double m_scale = 0.0;
    std::vector<std::uint32_t> m_first;
};

template <class T>
void CountBlock(const raster::Grid<T>& grid, std::int64_t begin, std::int64_t end, double zFactor,
                double base, const IntervalFinder& find, Intervals& out)
{
    const T* cells = grid.Data();
    for (std::int64_t i = begin; i < end; ++i) {
        const T value = cells[i];
        if (grid.IsNoDataValue(value))
            continue;
        const double z = double(value) * zFactor;
        if (std::isnan(z))
            continue;
        const std::size_t k = find(z);
        ++out.count[k];
        out.sum[k] += z - base;
    }
}

} // namespace

std::vector<SliceMeasure> MeasureSlices(const GridRef& terrain, double zFactor,
                                        std::span<const double> planes)
{
    const WorkThreadsScope workThreads(terrain.Geometry().CellCount());
    std::vector<SliceMeasure> result(planes.size());
    if (planes.empty())
        return result;
    std::vector<std::size_t> order(planes.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return planes[a] < planes[b]; });
    std::vector<double> sorted(planes.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        sorted[k] = planes[order[k]];
    // Depths are summed from the lowest plane, so that (h - base) * n - sum keeps its digits.
    const double base = sorted.front();
    const auto& geometry = terrain.Geometry();
    const double cellArea = geometry.cellWidth * geometry.cellHeight;
    const std::int64_t cells = geometry.CellCount();
    const std::int64_t blocks = (cells + kBlockCells - 1) / kBlockCells;

    std::vector<Intervals> partial(std::size_t(blocks), Intervals(sorted.size() + 1));
    const int threads = OperatorThreadCount(cells, kBlockCells);
    const IntervalFinder find(sorted);
    std::visit(
        [&](const auto* grid) {
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
            for (std::int64_t b = 0; b < blocks; ++b)
                CountBlock(*grid, b * kBlockCells, std::min(cells, (b + 1) * kBlockCells), zFactor,
                           base, find, partial[std::size_t(b)]);
        },
        terrain.Get());
    Intervals total(sorted.size() + 1);
    for (const auto& block : partial)
        total.Add(block);

    std::int64_t below = 0;
    double sumBelow = 0.0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        below += total.count[k];
        sumBelow += total.sum[k];
        SliceMeasure& m = result[order[k]];
        m.cells = below;
        m.area = double(below) * cellArea;
        m.volume = ((sorted[k] - base) * double(below) - sumBelow) * cellArea;
    }
    return result;
}

std::optional<std::pair<double, double>> ElevationRange(const GridRef& terrain, double zFactor)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    std::visit(
        [&](const auto* grid) {
            const auto* cells = grid->Data();
            for (std::int64_t i = 0; i < grid->CellCount(); ++i) {
                if (grid->IsNoDataValue(cells[i]) || std::isnan(double(cells[i])))
                    continue;
                low = std::min(low, double(cells[i]));
                high = std::max(high, double(cells[i]));
            }
        },
        terrain.Get());
    if (low > high)
        return std::nullopt;
    return std::pair{low * zFactor, high * zFactor};
}

} // namespace platform::analysis
