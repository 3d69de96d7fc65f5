#pragma once

#include "platform/geometry/Point.h"

#include <memory>

namespace platform::gdb
{
class FeatureClass;
class Row;
} // namespace platform::gdb

namespace tools::maptools
{

/// The feature a click picks: of the features of the class within the tolerance (map units) of
/// the point, the one whose shape lies nearest to it; the first the search gives of those equally
/// near. Nothing when no feature lies within the tolerance.
std::shared_ptr<platform::gdb::Row> NearestFeature(platform::gdb::FeatureClass& featureClass,
                                                   const platform::geometry::Point& point,
                                                   double tolerance);

} // namespace tools::maptools
