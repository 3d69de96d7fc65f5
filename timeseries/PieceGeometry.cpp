/*
 * Builds the shape used to look up which area contains a piece: a slightly shrunk copy where that
 * leaves a polygon, otherwise one point on the piece. An empty result means that neither could be
 * made.
 */
#include "timeseries/PieceGeometry.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <geos_c.h>
#include <memory>
#include <vector>

namespace timeseries
{

namespace
{

/// A point inside the polygon (GEOS's point on surface), with the piece's spatial reference.
platform::geometry::Geometry PointOnSurface(const platform::geometry::Geometry& piece)
{
    GEOSContextHandle_t context = GEOS_init_r();
    const auto release = [context](GEOSGeometry* g) { GEOSGeom_destroy_r(context, g); };
    const std::vector<std::uint8_t> wkb = piece.ToWkb();
    GEOSWKBReader* wkbReader = GEOSWKBReader_create_r(context);
    GEOSGeometry* shape = GEOSWKBReader_read_r(context, wkbReader, wkb.data(), wkb.size());
    GEOSWKBReader_destroy_r(context, wkbReader);
    GEOSGeometry* point = shape ? GEOSPointOnSurface_r(context, shape) : nullptr;
    double x = 0, y = 0;
    const bool ok = point && GEOSisEmpty_r(context, point) == 0 &&
                    GEOSGeomGetX_r(context, point, &x) == 1 &&
                    GEOSGeomGetY_r(context, point, &y) == 1;
    // The geometries are destroyed before the context they were made with is finished.
    if (point)
        release(point);
    if (shape)
        release(shape);
    GEOS_finish_r(context);
    if (!ok)
        return {};
    auto result = platform::geometry::Geometry::MakePoint({x, y});
    result.SetSpatialReference(piece.GetSpatialReference());
    return result;
}

} // namespace

platform::geometry::Geometry SearchShapeOfPiece(const platform::geometry::Geometry& piece)
{
    const auto envelope = piece.GetEnvelope();
    const double width = envelope.xMax - envelope.xMin;
    const double height = envelope.yMax - envelope.yMin;
    // A 20 by 5 upright piece gives d = 0.5, and the negative buffer leaves 19 by 4. A slanted
    // strip can have a wide envelope but be thinner than 2 * d, and then nothing is left of it.
    const double d = (width > height ? height : width) / 10.0;
    platform::geometry::Geometry shrunk = piece.Buffer(-d);
    if (!shrunk.IsEmpty() && shrunk.Area() > 0)
        return shrunk;
    return PointOnSurface(piece);
}

} // namespace timeseries
