// Private to platform/analysis: the input checks the hydrology operators share.
#pragma once

#include "platform/com/Error.h"
#include "platform/raster/Grid.h"

#include <string>

namespace platform::analysis::detail
{

inline constexpr const char* kHydrologySource = "platform::analysis";

[[noreturn]] inline void HydrologyError(std::int32_t number, const std::string& op,
                                        const std::string& text)
{
    throw Error(number, kHydrologySource, op + ": " + text);
}

inline void RequireCells(const raster::GridGeometry& g, const std::string& op,
                         const std::string& name)
{
    if (g.CellCount() <= 0)
        HydrologyError(errors::kInvalidArgument, op, name + " has no cells.");
}

/// Two inputs must lie on one lattice: same size, origin and cell size.
inline void RequireSameLattice(const raster::GridGeometry& a, const std::string& aName,
                               const raster::GridGeometry& b, const std::string& bName,
                               const std::string& op)
{
    if (a.cols != b.cols || a.rows != b.rows)
        HydrologyError(errors::kInvalidArgument, op,
                       bName + " has " + std::to_string(b.cols) + " x " + std::to_string(b.rows) +
                           " cells but " + aName + " has " + std::to_string(a.cols) + " x " +
                           std::to_string(a.rows) + ".");
    if (a.cellSize != b.cellSize)
        HydrologyError(errors::kInvalidArgument, op,
                       bName + " has the cell size " + std::to_string(b.cellSize) + " but " +
                           aName + " has " + std::to_string(a.cellSize) + ".");
    if (a.originX != b.originX || a.originY != b.originY)
        HydrologyError(errors::kInvalidArgument, op,
                       "the extent of " + bName + " differs from the extent of " + aName + ".");
}

} // namespace platform::analysis::detail
