#pragma once

#include <string>
#include <utility>
#include <vector>

namespace basin::regression
{

/// The areas of a watershed inside each regression region, in the order the region search met
/// them: the region number's decimal text and the area in the square units of the watershed's
/// coordinates.
using RegionAreas = std::vector<std::pair<std::string, double>>;

/// Folds the regions holding less than threshold of the watershed's area (a fraction) into
/// its largest region, the first met of equal largest ones. The largest region is never folded
/// away, also when its own share is below the threshold; once it has received an area it comes
/// last. One region, a threshold of 0 or a watershed without area fold nothing.
RegionAreas FoldSmallRegions(RegionAreas areas, double watershedArea, double threshold);

} // namespace basin::regression
