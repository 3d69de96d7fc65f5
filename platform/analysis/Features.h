#pragma once

#include <cstdint>
#include <vector>

/// Plain vector features for the conversions between rasters and features. Callers adapt them to
/// and from feature classes; coordinates are map units of the raster's spatial reference.
namespace platform::analysis
{

struct Point2 {
    double x = 0, y = 0;
    bool operator==(const Point2&) const = default;
};

/// A closed ring: the last point repeats the first.
struct VectorRing {
    std::vector<Point2> points;
    bool operator==(const VectorRing&) const = default;
};

/// A polygon: its rings, outer rings and holes alike. A point is inside when it is inside an odd
/// number of rings, so ring orientation does not matter for input. Polygons made by
/// RasterToPolygon have one outer ring, counter-clockwise, followed by their holes, clockwise.
struct VectorPolygon {
    std::vector<VectorRing> rings;
    double value = 0;          ///< the field value (GRIDCODE / GRID_CODE of converted cells)
    std::int64_t objectId = 0; ///< the object id
    bool operator==(const VectorPolygon&) const = default;
};

/// A polyline of one or more parts, each a sequence of at least two points.
struct VectorPolyline {
    std::vector<std::vector<Point2>> parts;
    double value = 0;
    std::int64_t objectId = 0;
    bool operator==(const VectorPolyline&) const = default;
};

struct VectorPoint {
    Point2 point;
    double value = 0;
    std::int64_t objectId = 0;
    bool operator==(const VectorPoint&) const = default;
};

} // namespace platform::analysis
