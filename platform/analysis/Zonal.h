#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// Statistics, geometry and growth of zones. A zone is the set of cells of one value of an
/// integer zone grid (NoData cells belong to no zone). Zone and value grids are read on the
/// environment's lattice; the environment's mask makes cells NoData. A floating-point zone grid
/// is refused with a platform::Error naming it.
namespace platform::analysis
{

enum class ZonalStatistic { Minimum, Maximum, Mean, Sum, Range, Count, Majority, Std };

/// The statistics of the value cells of one zone.
struct ZonalStatisticsRow {
    std::int64_t zone = 0;  ///< VALUE: the zone's value
    std::int64_t count = 0; ///< COUNT: value cells with data in the zone
    double area = 0;        ///< AREA: count x cell area, in square map units (square metres on the
                            ///< ellipsoid of a geographic grid: the sum of the cells' own areas)
    double minimum = 0, maximum = 0, range = 0, mean = 0;
    double std = 0; ///< population standard deviation
    double sum = 0;
    double majority = 0; ///< the most frequent value, the smallest of equally frequent ones
    bool operator==(const ZonalStatisticsRow&) const = default;
};

/// One row per zone that has value cells with data, in ascending zone order. With ignoreNoData
/// false, a zone that holds a NoData value cell gets no row.
std::vector<ZonalStatisticsRow>
ZonalStatisticsAsTable(const GridRef& zones, const GridRef& values, bool ignoreNoData = true,
                       const AnalysisEnvironment& env = DefaultEnvironment());

/// Every cell of a zone gets the zone's statistic (as in the table); cells of no zone and zones
/// without a row are NoData. Majority is the most frequent value, the smallest of equally
/// frequent ones. Cell types: Count is Int32; Mean and Std are floating point (Float64 for
/// Float64 values, else Float32); the others keep floating-point values' type and give Int32
/// for integer values.
raster::AnyGrid ZonalStatistics(const GridRef& zones, const GridRef& values,
                                ZonalStatistic statistic, bool ignoreNoData = true,
                                const AnalysisEnvironment& env = DefaultEnvironment());

/// The zone's value at the cells whose value is the largest of their zone (NoData values left
/// out), NoData elsewhere, in the zone grid's cell type: the cells of SetNull(NotEqual(
/// ZonalStatistics(zones, values, Maximum), values), zones), in one pass over the cells to find
/// the maxima and one to pick the cells (a drainage point of each catchment, for one).
raster::AnyGrid ZonalMaximumCells(const GridRef& zones, const GridRef& values,
                                  const AnalysisEnvironment& env = DefaultEnvironment());

/// A cell ZonalMaximumCells keeps: its row-major index on the lattice and its zone.
struct ZoneCell {
    std::int64_t cell = 0;
    std::int64_t zone = 0;
    bool operator==(const ZoneCell&) const = default;
};

/// The cells ZonalMaximumCells keeps as a list in row-major order, on the lattice of the
/// environment: a record per cell kept instead of a grid of them all.
struct ZoneCells {
    raster::GridGeometry lattice;
    std::vector<ZoneCell> cells;
};
ZoneCells ZonalMaximumCellList(const GridRef& zones, const GridRef& values,
                               const AnalysisEnvironment& env = DefaultEnvironment());

/// The shape of one zone, in map units (area and perimeter in metres on the ellipsoid of a
/// geographic grid, its cells measured row by row).
struct ZonalGeometryRow {
    std::int64_t zone = 0;
    std::int64_t cellCount = 0;
    double area = 0;      ///< cell count x cell area
    double perimeter = 0; ///< length of the cell edges between the zone and anything else
    double centroidX = 0, centroidY = 0; ///< mean of the zone's cell centres
    bool operator==(const ZonalGeometryRow&) const = default;
};

/// One row per zone, in ascending zone order.
std::vector<ZonalGeometryRow> ZonalGeometry(const GridRef& zones,
                                            const AnalysisEnvironment& env = DefaultEnvironment());

/// The zones whose values are listed grown by `cells` cells: `cells` times, every cell outside
/// them (NoData included) with one of them among its 8 neighbours joins the zone most frequent
/// among those neighbours (the smallest value on a tie). Other cells keep their values. Same
/// cell type as the input, which must be integer.
raster::AnyGrid Expand(const GridRef& input, int cells, std::span<const std::int64_t> zoneValues,
                       const AnalysisEnvironment& env = DefaultEnvironment());

/// The zones whose values are listed shrunk by `cells` cells: `cells` times, every cell of them
/// with an 8-neighbour of another value (beyond the edge counts as NoData) takes the value most
/// frequent among those neighbours (NoData first on a tie, then the smallest value). Same cell
/// type as the input, which must be integer.
raster::AnyGrid Shrink(const GridRef& input, int cells, std::span<const std::int64_t> zoneValues,
                       const AnalysisEnvironment& env = DefaultEnvironment());

/// Zones grown into the NoData cells: every NoData cell takes the value of the nearest zone cell
/// (Euclidean, first in row-major order on a tie), up to maxDistance map units.
raster::AnyGrid ZoneExpansion(const GridRef& zones,
                              std::optional<double> maxDistance = std::nullopt,
                              const AnalysisEnvironment& env = DefaultEnvironment());

/// The cells where `mask` is NoData replaced by the value of the nearest cell where it has data
/// (and `input` has data); other cells keep their value. Same cell type as the input.
raster::AnyGrid FillFromNearest(const GridRef& input, const GridRef& mask,
                                const AnalysisEnvironment& env = DefaultEnvironment());

} // namespace platform::analysis
