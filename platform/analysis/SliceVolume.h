#pragma once

#include "platform/analysis/GridRef.h"

#include <span>
#include <vector>

namespace platform::analysis
{

/// What lies below one horizontal plane over the cells of a grid that have data: the plan area of
/// the cells strictly below it and the volume between the plane and those cells.
struct SliceMeasure {
    double area = 0.0;
    double volume = 0.0;
    /// The number of cells strictly below the plane.
    std::int64_t cells = 0;
};

/// The measures of every plane (in any order) over the terrain, whose cell values times zFactor
/// are elevations in the planes' unit: a cell counts below a plane h when value * zFactor < h;
/// its area is cell width times cell height, its volume (h - value * zFactor) times that area.
/// One pass over the cells for all planes: counts and elevation sums per plane interval, then
/// prefix sums. Cells are taken in fixed blocks whatever the number of threads, so the results
/// do not depend on it.
std::vector<SliceMeasure> MeasureSlices(const GridRef& terrain, double zFactor,
                                        std::span<const double> planes);

/// The lowest and highest cell value times zFactor; nothing when no cell has data.
std::optional<std::pair<double, double>> ElevationRange(const GridRef& terrain, double zFactor);

} // namespace platform::analysis
