#pragma once

#include "platform/raster/Grid.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform::analysis
{

/// The lengths and areas of a grid's cells on the ground, row by row, as the D8 operators measure
/// their steps. On a projected grid they are in map units and every row is alike: edge steps of
/// the cell width and height, corner steps of sqrt(width^2 + height^2). On a geographic grid
/// they are in metres on the grid's ellipsoid, for each row apart: a step is the geodesic between
/// the two cells' centres (east and west the row's width, which shrinks with the cosine of the
/// latitude), an area the exact area of the cell's quadrangle.
class CellMetrics
{
  public:
    explicit CellMetrics(const raster::GridGeometry& geometry);

    /// The distance between the centres of a cell of row `row` and of its neighbour k (0..7 in
    /// D8 code order).
    double Step(std::int64_t row, int k) const { return At(row).step[std::size_t(k)]; }
    const std::array<double, 8>& Steps(std::int64_t row) const { return At(row).step; }
    /// Factors f such that (z - zn) * f[k] orders the drops of a cell of row `row` as
    /// (z - zn) / Step(row, k) does: Step(row, 0) / Step(row, k), exactly 1 east and west. For
    /// square cells they are exactly 1 for the edge neighbours and 1 / sqrt(2)
    /// (d8::kInverseSqrt2) for the corners.
    const std::array<double, 8>& DropFactors(std::int64_t row) const { return At(row).factor; }
    /// The area of a cell of row `row`.
    double Area(std::int64_t row) const { return At(row).area; }
    /// The length of a cell's west and east sides in row `row`.
    double Height(std::int64_t row) const { return At(row).height; }
    /// The length of a cell's side along the north edge of row `edge` (`edge` may be the number
    /// of rows: the grid's south edge).
    double EdgeWidth(std::int64_t edge) const
    {
        return m_edgeWidths[Uniform() ? 0 : std::size_t(edge)];
    }
    /// True when every row has the same metrics (a projected grid).
    bool Uniform() const { return m_rows.size() == 1; }

  private:
    struct Row {
        std::array<double, 8> step{}, factor{};
        double area = 0.0, height = 0.0;
    };
    const Row& At(std::int64_t row) const { return m_rows[Uniform() ? 0 : std::size_t(row)]; }

    std::vector<Row> m_rows;
    std::vector<double> m_edgeWidths;
};

} // namespace platform::analysis
