#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <optional>

/// Reconditioning of an elevation grid against mapped streams by the AGREE method: within a buffer
/// around the stream cells the surface is lowered by a smooth drop that fades out linearly towards
/// the buffer's edge, the stream cells themselves by a sharp drop more, and outside the buffer the
/// grid keeps its elevations.
namespace platform::analysis
{

/// The numbers of a reconditioning, in map units and the grid's z-units.
struct ReconditionParameters {
    /// b: a cell whose centre lies at most this far from the centre of the nearest stream cell is
    /// inside the buffer (exactly b is inside); 0 keeps the stream cells alone.
    double bufferDistance = 0;
    double smoothDrop = 0; ///< sm (a negative value raises)
    double sharpDrop = 0;  ///< sh, the further drop of the stream cells
};

/// Every intermediate grid of a reconditioning, named by the steps of the method, for a user who
/// inspects them; filled only when asked for.
struct ReconditionSteps {
    raster::Grid<std::int32_t> smooth;           ///< SMG: Int(D - sm) on the stream cells
    raster::Grid<float> vectorDistance;          ///< VD: distance to the nearest stream cell
    raster::Grid<std::int32_t> vectorAllocation; ///< VA: SMG of the nearest stream cell
    raster::Grid<std::int32_t> bufferElevation;  ///< BE: Int(D) outside the buffer
    raster::Grid<float> bufferDistance;          ///< BD: distance to the nearest BE cell
    raster::Grid<std::int32_t> bufferAllocation; ///< BA: BE of the nearest BE cell
    raster::AnyGrid smoothModified;              ///< SMOD = VA + (BA - VA) / (BD + VD) x VD
    raster::AnyGrid smoothDem;                   ///< SD: SMOD where D has data
    raster::AnyGrid sharpDem;                    ///< SHG: SD - sh on the stream cells
};

/// The reconditioned grid A of `dem` (D) against the streams (the data cells of `streams`, the
/// cells the stream lines take), both read on the environment's lattice:
/// - when the largest elevation M is 0 or less, D is first raised by R = sm + sh + |M| + 1 for
///   the computation and lowered again at the end;
/// - SMG = Int(D - sm) on the stream cells with data; VD, VA the distance to the nearest of them
///   (centre to centre, in map units) and its SMG;
/// - BE = Int(D) on the cells with data farther than b from every stream cell; BD, BA the
///   distance to the nearest BE cell and its BE;
/// - inside the buffer A = VA + (BA - VA) / (BD + VD) x VD, less sh on the stream cells (less R
///   when raised); outside it A is D itself, bit for bit.
/// Nearest means the least distance, the first cell in row-major order among equally near ones;
/// Int truncates towards zero. Arithmetic is in double precision; A is Float64 for a Float64
/// grid, Float32 otherwise, NoData where D is. With `steps`, the intermediate grids are kept there.
///
/// Throws platform::Error (naming the grids by their GridRef names) when no stream cell has data
/// in D, when the buffer leaves no cell with data outside it, or when an elevation or a lowered
/// one lies outside the 32-bit integer range that Int keeps.
raster::AnyGrid Recondition(const GridRef& dem, const GridRef& streams,
                            const ReconditionParameters& parameters,
                            const AnalysisEnvironment& env = DefaultEnvironment(),
                            ReconditionSteps* steps = nullptr);

} // namespace platform::analysis
