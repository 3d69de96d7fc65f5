#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"

#include <optional>

/// Walls raised into an elevation grid, so that the flow a later fill and flow direction find
/// stays where the walls hold it.
namespace platform::analysis
{

/// The cells of each kind of wall, as rasters whose data cells are the cells taken; a kind not
/// given builds no such wall.
struct WallCells {
    std::optional<GridRef> inner;  ///< raised by the wall height
    std::optional<GridRef> outer;  ///< M: the cells inside the outer-wall polygons
    std::optional<GridRef> breach; ///< opened again: the elevations of the grid come back
};

/// The walled grid of `dem` (D) with walls of height h, every grid read on the environment's
/// lattice:
/// - inner-wall cells become D + h;
/// - with an outer wall, E is M grown by three cells (Expand(M, 3, {1})); the ring of E outside
///   M becomes D + 2h, or 2h + top where D has no data; the cells of M keep their value; every
///   cell beyond E is NoData;
/// - breach cells get D back, inside E only when there is an outer wall.
/// Values are computed in double precision. The result is Int32 (truncated towards zero) for an
/// integer D, Float64 for a Float64 D, Float32 otherwise; NoData where D is, except on the ring.
/// `top` is the largest elevation of the whole grid.
raster::AnyGrid BuildWalls(const GridRef& dem, const WallCells& walls, double height, double top,
                           const AnalysisEnvironment& env = DefaultEnvironment());

} // namespace platform::analysis
