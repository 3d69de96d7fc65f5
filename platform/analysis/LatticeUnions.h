#pragma once

#include "platform/analysis/Conversion.h"
#include "platform/analysis/Features.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::analysis
{

/// Unions of polygons that tile a lattice, made from their cells: the polygons RasterToPolygon
/// makes of a grid (catchments, for one) united by tracing the outline of the cells they take,
/// which costs the length of that outline instead of an overlay of all their rings.
class LatticeUnions
{
  public:
    /// The polygons' lattice and cells, when they lie on one: every vertex on the lines of a
    /// lattice of cells (found from the vertices themselves), every edge along those lines, each
    /// polygon exactly the cells whose centres it holds and no cell in two of them. Nothing
    /// otherwise: the caller unites such polygons another way.
    static std::optional<LatticeUnions> Of(std::span<const VectorPolygon> polygons);

    /// The union of the polygons of these indices: its rings along the cell edges, each area's
    /// outer ring (counter-clockwise) followed by its holes (clockwise), areas one after another,
    /// with a vertex at every corner where a boundary turns. Where two cells of the union meet
    /// only at a corner the boundary is cut there, as RasterToPolygon cuts it, so the union is a
    /// valid polygon; its coordinates are those of the polygons' own vertices. Empty for no
    /// polygon. May be called from several threads at once.
    VectorPolygon Union(std::span<const std::int32_t> polygons) const;

    /// The lattice the polygons lie on.
    const raster::GridGeometry& Lattice() const { return m_runs.lattice; }

  private:
    // A stretch of a polygon's boundary along which the same polygon (or none) lies across: where
    // it starts, walking with the polygon on the left, and what lies across.
    struct Stretch {
        std::int32_t x, y; // the corner it starts at: column and row line from the north-west
        std::int8_t heading;
        std::int32_t across; // the polygon across, -1 for none
    };

    LatticeUnions() = default;

    PolygonRuns m_runs;
    std::vector<double> m_xs, m_ys; // the coordinate of each column and row line, where known
    std::vector<std::vector<Stretch>> m_stretches; // of each polygon
};

} // namespace platform::analysis
