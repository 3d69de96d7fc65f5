// Private to platform/analysis: the input checks the hydrology operators share.
#pragma once

#include "platform/com/Error.h"
#include "platform/raster/Grid.h"

#include <string>

namespace platform::analysis::detail
{

inline constexpr const char* kHydrologySource = "platform::analysis";

// Prefixes the operator's name, so "Fill" with "dem has no cells." reads "Fill: dem has no
// cells.". It never returns, so the checks below need no code after a failure.
[[noreturn]] inline void HydrologyError(std::int32_t number, const std::string& op,
                                        const std::string& text)
{
    throw Error(number, kHydrologySource, op + ": " + text);
}

// Meant for use before any cell is accessed, as a grid with zero rows or columns has none.
inline void RequireCells(const raster::GridGeometry& g, const std::string& op,
                         const std::string& name)
{
    if (g.CellCount() <= 0)
        HydrologyError(errors::kInvalidArgument, op, name + " has no cells.");
}

/// Two inputs must lie on one lattice: same size, origin and cell width and height.
inline void RequireSameLattice(const raster::GridGeometry& a, const std::string& aName,
                               const raster::GridGeometry& b, const std::string& bName,
                               const std::string& op)
{
    // The checks run from the most specific message to the most general, so a caller learns the
    // first concrete difference.
    if (a.cols != b.cols || a.rows != b.rows)
        HydrologyError(errors::kInvalidArgument, op,
                       bName + " has " + std::to_string(b.cols) + " x " + std::to_string(b.rows) +
                           " cells but " + aName + " has " + std::to_string(a.cols) + " x " +
                           std::to_string(a.rows) + ".");
    // Square cells print one number, others width x height.
    auto size = [](const raster::GridGeometry& g) {
        return g.IsSquare() ? std::to_string(g.cellWidth)
                            : std::to_string(g.cellWidth) + " x " + std::to_string(g.cellHeight);
    };
    // Compared exactly, without a tolerance, so even a rounding difference in the cell size is
    // rejected.
    if (a.cellWidth != b.cellWidth || a.cellHeight != b.cellHeight)
        HydrologyError(errors::kInvalidArgument, op,
                       bName + " has the cell size " + size(b) + " but " + aName + " has " +
                           size(a) + ".");
    // Counts and cell sizes agree by now, so a remaining mismatch is reported as one of extent.
    if (!a.SameCells(b))
        HydrologyError(errors::kInvalidArgument, op,
                       "the extent of " + bName + " differs from the extent of " + aName + ".");
}

} // namespace platform::analysis::detail
