#include "tools/maptools/FeaturePick.h"

#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/geometry/Geometry.h"

namespace tools::maptools
{

std::shared_ptr<platform::gdb::Row> NearestFeature(platform::gdb::FeatureClass& featureClass,
                                                   const platform::geometry::Point& point,
                                                   double tolerance)
{
    using platform::geometry::Geometry;
    const Geometry click = Geometry::MakePoint(point);
    // The spatial search gives the features within reach in no particular order: the one the
    // user clicked on is the nearest of them, not the first.
    const auto filter =
        platform::gdb::QueryFilter::Spatial(tolerance > 0 ? click.Buffer(tolerance) : click,
                                            platform::gdb::SpatialRelation::Intersects);
    std::shared_ptr<platform::gdb::Row> nearest;
    double nearestDistance = 0.0;
    auto cursor = featureClass.Search(&filter, false);
    while (auto row = cursor->NextRow()) {
        const double distance = row->Shape().Distance(click);
        if (!nearest || distance < nearestDistance) {
            nearest = std::move(row);
            nearestDistance = distance;
        }
    }
    return nearest;
}

} // namespace tools::maptools
