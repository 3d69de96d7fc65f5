#pragma once

#include "platform/analysis/SliceVolume.h"
#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gdb
{
class FeatureClass;
}

/// The measurements of drainage areas on the terrain: the null-identifier check, the cutting out
/// of exclusion polygons, the plane sequence of an area and the terrains that measure it.
namespace morphology::AreaSlices
{

/// What the search for a null identifier found: whether it could search at all (not with a
/// missing field), and the object id of the first feature of the class (its own order, selection
/// aside) whose value at the field is null. Any object id may be that feature's, 0 too: a
/// shapefile numbers its features from 0.
struct NullNerinID {
    bool searched = false;
    std::optional<std::int64_t> oid;
};
NullNerinID FindNullNerinID(platform::gdb::FeatureClass& featureClass, int fieldIndex);

/// The polygon less the exclusion polygons that meet it: unchanged when none meets it, else
/// snapped to the coarse grid and cut (whole when they only touch it). Nothing on failure.
std::optional<platform::geometry::Geometry>
SubtractExclusionAreas(const platform::geometry::Geometry& polygon,
                       platform::gdb::FeatureClass& exclusions);

/// The slicing of one run: by count or by increment (already times the Z factor), and the
/// extrusion (times the Z factor).
struct PlaneRule {
    bool byCount = false;
    std::int64_t count = 0;
    double increment = 0.0;
    double extrusion = 0.0;
};

/// The elevations of the planes of an area from its lowest to its highest elevation: the first
/// at L, a positive extrusion adding one above U; by increment the last full step below U is
/// followed by one that ends exactly at U; by count U is reached by adding the step N times.
std::vector<double> PlaneElevations(double low, double high, const PlaneRule& rule);

/// The terrain of a run, measuring one area at a time: its elevation range and then the plan
/// area and volume below each plane of it.
class AreaTerrain
{
  public:
    virtual ~AreaTerrain() = default;
    /// Prepares the area and gives its lowest and highest elevation; nothing when the area lies
    /// off the terrain.
    virtual std::optional<std::pair<double, double>>
    Range(const platform::geometry::Geometry& polygon) = 0;
    /// The measures of the planes over the area Range prepared last.
    virtual std::vector<platform::analysis::SliceMeasure>
    Measure(const std::vector<double>& planes) = 0;
    /// Forgets the area (the TIN's triangle selection is cleared).
    virtual void Release() {}
};

} // namespace morphology::AreaSlices
