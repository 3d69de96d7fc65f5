#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// The raster chain of the TQRS longest flow path of one drainage area: from the grids cut to
/// the area, the cells its flow path may start from.
namespace tools::watershed::modTQRS
{

/// The grids of one area, on the flow directions' lattice over the area's envelope, NoData
/// outside the area.
struct CutGrids {
    platform::raster::AnyGrid dem;                   ///< NerinDEMCut, also the area's mask
    platform::raster::Grid<std::uint8_t> directions; ///< FlowDirCut
    platform::raster::AnyGrid accumulation;          ///< FlowAccCut, in cells
    platform::raster::AnyGrid streams;               ///< StreamCut
};

/// The start cells of an area and how they were found.
struct StartCells {
    /// The start cells (any value), NoData elsewhere.
    platform::raster::AnyGrid cells;
    /// Whether the area has big stream heads (the small headwater basins' rim cells of least
    /// curvature-weighted flow length), else the rim cells of greatest flow length.
    bool fromStreamHeads = false;
    /// The intermediate grids a debugging user sees, by their names, in the order made.
    std::vector<std::pair<std::string, platform::raster::AnyGrid>> shown;
};

/// The chain with the big and the small threshold in cells. Stream heads are the upstream-most
/// cells of the stream links whose accumulation is at most twice the big threshold; each one's
/// headwater basin is followed from its farthest cell down to where the accumulation first
/// reaches the small threshold, which gives a small headwater basin, labelled as its big one.
/// In each small basin the rim cells of least flow length weighted by the slices (100, from 1)
/// of the focal mean (circle of 2 cells) of the total curvature, held within two standard
/// deviations of its mean, are the start cells; the weighted flow length ends at the small
/// basin's outlet. `environment` is the lattice of the cut grids.
StartCells FindStartCells(const CutGrids& cut, std::int32_t big, std::int32_t small,
                          const platform::analysis::AnalysisEnvironment& environment);

} // namespace tools::watershed::modTQRS
