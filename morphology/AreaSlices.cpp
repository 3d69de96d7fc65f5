/*
 * Finds features without an identifier, cuts exclusion polygons out of an area and lays out the
 * elevations at which it is sliced. The functions share no state, and the two that read feature
 * classes turn exceptions into an empty result.
 */
#include "morphology/AreaSlices.h"

#include "morphology/MiscUtil.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"

#include <cmath>
#include <exception>

namespace morphology::AreaSlices
{

namespace gdb = platform::gdb;
using platform::geometry::Geometry;

NullNerinID FindNullNerinID(gdb::FeatureClass& featureClass, int fieldIndex)
{
    try {
        auto cursor = featureClass.Search(nullptr, true);
        while (auto row = cursor->NextRow())
            if (row->Value(fieldIndex).IsNull())
                return {true, row->OID()};
        // Searched without a hit; the catch below returns searched as false instead, so callers
        // can tell the two apart.
        return {true, std::nullopt};
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<Geometry> SubtractExclusionAreas(const Geometry& polygon,
                                               gdb::FeatureClass& exclusions)
{
    try {
        const auto filter = gdb::QueryFilter::Spatial(polygon, gdb::SpatialRelation::Intersects);
        // Leaving before the simplification keeps the coordinates of an untouched polygon exactly
        // as they were.
        if (exclusions.FeatureCount(&filter) == 0)
            return polygon;
        const auto simplified = MiscUtil::SimplifyInNarrowDomain(polygon);
        if (!simplified)
            return std::nullopt;
        std::vector<Geometry> pieces;
        auto cursor = exclusions.Search(&filter, false);
        while (auto feature = cursor->NextRow()) {
            Geometry piece =
                simplified->Intersection(feature->Shape(), platform::geometry::Dimension::Areas);
            // An exclusion that only touches the border has no common area and is dropped here.
            if (!piece.IsEmpty())
                pieces.push_back(std::move(piece));
        }
        if (pieces.empty())
            return simplified;
        return simplified->Difference(Geometry::UnionAll(pieces));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<double> PlaneElevations(double low, double high, const PlaneRule& rule)
{
    const double e = rule.extrusion;
    std::int64_t n = 0;
    double d = 0.0;
    if (rule.byCount) {
        n = rule.count;
        d = (high - low) / double(n);
    } else {
        d = rule.increment;
        // The step count is rounded, so the last step may be shorter or longer than d: a range of
        // 11 by 4 gives 3 steps and planes at 0, 4, 8, 11.
        n = std::int64_t(platform::com::RoundHalfEven((high - low) / d));
    }
    if (e > 0)
        ++n;
    // A flat area gets its elevation twice, plus the extruded plane if there is one.
    if (low == high)
        n = e > 0 ? 2 : 1;
    std::vector<double> planes;
    planes.reserve(std::size_t(n + 1));
    double h = low;
    for (std::int64_t i = 0; i <= n; ++i) {
        planes.push_back(h);
        // From 0 to 10 by 3 with extrusion 1, n is 4 and the planes are 0, 3, 6, 10, 11.
        if (e > 0) {
            if (i == n - 2 && !rule.byCount)
                h = high;
            else if (i == n - 1)
                h = high + e;
            else
                h += d;
        } else if (i == n - 1 && !rule.byCount) {
            h = high;
        } else {
            h += d;
        }
    }
    return planes;
}

} // namespace morphology::AreaSlices
