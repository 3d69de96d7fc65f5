// The operators of each step of the terrain chain as its commands call them, for the benchmarks
// that time them in their own process.
#pragma once

#include "platform/analysis/Conversion.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/StreamToFeature.h"
#include "platform/analysis/Watershed.h"
#include "platform/analysis/Zonal.h"

#include <algorithm>
#include <cmath>

namespace bench::terrain
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;

/// The stream grid of the accumulation at 1 % of its largest value, as the stream dialog
/// proposes: 1 where the accumulation reaches the threshold, NoData elsewhere.
inline raster::AnyGrid StreamDefinition(const raster::AnyGrid& accumulation,
                                        const analysis::AnalysisEnvironment& environment)
{
    const auto range = analysis::DataRange(analysis::GridRef(accumulation));
    const double maximum = range ? range->second : 0.0;
    const double threshold = std::round(maximum * 0.01);
    return analysis::AtLeast(accumulation, threshold, 1, environment);
}

/// The number of drainage points: the cells where each catchment's accumulation is largest.
inline std::size_t DrainagePoints(const raster::AnyGrid& catchments,
                                  const raster::AnyGrid& accumulation,
                                  const analysis::AnalysisEnvironment& environment)
{
    return analysis::ZonalMaximumCellList(catchments, accumulation, environment).cells.size();
}

} // namespace bench::terrain
