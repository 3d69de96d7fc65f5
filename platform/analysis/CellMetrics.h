#pragma once

#include "platform/raster/Grid.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform::analysis
{

/// The lengths and areas of a grid's cells on the ground, row by row, as the D8 operators measure
/// their steps: in map units on a projected grid, where every row is alike (edge steps of the cell
/// width and height, corner steps of sqrt(width^2 + height^2)).
class CellMetrics
{
  public:
    explicit CellMetrics(const raster::GridGeometry& geometry);

    /// The distance between the centres of a cell of row `row` and of its neighbour k (0..7 in
    /// D8 code order).
    double Step(std::int64_t row, int k) const { return At(row).step[std::size_t(k)]; }
    const std::array<double, 8>& Steps(std::int64_t row) const { return At(row).step; }
    /// Factors f such that (z - zn) * f[k] orders the drops of a cell of row `row` as
    /// (z - zn) / Step(row, k) does: Step(row, 0) / Step(row, k). For square cells they are
    /// exactly 1 for the edge neighbours and 1 / sqrt(2) (d8::kInverseSqrt2) for the corners.
    const std::array<double, 8>& DropFactors(std::int64_t row) const { return At(row).factor; }
    /// The area of a cell of row `row`.
    double Area(std::int64_t row) const { return At(row).area; }
    /// True when every row has the same metrics.
    bool Uniform() const { return m_rows.size() == 1; }

  private:
    struct Row {
        std::array<double, 8> step{}, factor{};
        double area = 0.0;
    };
    const Row& At(std::int64_t row) const { return m_rows[Uniform() ? 0 : std::size_t(row)]; }

    std::vector<Row> m_rows;
};

} // namespace platform::analysis
