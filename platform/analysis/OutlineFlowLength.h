#pragma once

#include "platform/analysis/Conversion.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <vector>

namespace platform::analysis
{

/// Where a zone's longest flow path starts: the row-major index of the cell, and its downstream
/// flow length.
struct OutlineFlowStart {
    std::int32_t zone = 0;
    std::int64_t cell = 0;
    double length = 0;
    bool operator==(const OutlineFlowStart&) const = default;
};

/// For each zone, its outline cell of greatest downstream flow length, the first in row-major
/// order of equal ones: the cell and the length FlowLength (Downstream) gives it, found without
/// a grid of the lengths. The zones are the polygons whose cells the runs give, numbered by their
/// index; a zone's outline cells are its cells with one of their 8 neighbours in another zone, in
/// none or beyond the grid (the cells a shrink by one cell removes). One entry per zone that has
/// an outline cell with a direction, in ascending zone order.
///
/// The lengths are those of FlowLength to the bit: each cell's is its downstream cell's plus its
/// step, summed from the end of its path up. They are found in one walk up the flow from every
/// cell where a path ends, on all cores (a walk hands the older half of its stack to another
/// core as it goes), and each outline cell is weighed as the walk reaches it: besides the grid
/// and the runs given, the memory is a bit per cell and the walks' stacks. Throws
/// platform::Error as FlowLength does when the directions have no cells or the runs another
/// lattice, or when the directions contain a cycle.
std::vector<OutlineFlowStart> LongestOutlineFlowStarts(const raster::Grid<std::uint8_t>& directions,
                                                       const PolygonRuns& zones);

} // namespace platform::analysis
