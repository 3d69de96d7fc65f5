/*
 * Answers repeated tests against one geometry through OGR. The constructor converts and prepares
 * it once, and each test converts only the other operand, then uses the prepared form or, where
 * there is none, the plain OGR predicate. Empty shapes are answered before that, since they have
 * nothing in Impl to test.
 */
#include "platform/geometry/PreparedGeometry.h"

#include "platform/com/Error.h"
#include "platform/geometry/GeometryOgr.h"

#include <ogr_api.h>
#include <ogr_geometry.h>

namespace platform::geometry
{

// The destructor body runs before the members are destroyed, so the prepared form goes while the
// geometry it was built from still exists.
struct PreparedGeometry::Impl {
    std::unique_ptr<OGRGeometry> geometry;
    OGRPreparedGeometry* prepared = nullptr;
    ~Impl()
    {
        if (prepared)
            OGRDestroyPreparedGeometry(prepared);
    }
};

PreparedGeometry::PreparedGeometry(const Geometry& geometry)
    : m_shape(geometry), m_impl(std::make_unique<Impl>())
{
    if (geometry.IsEmpty())
        return;
    QuietCplErrors quiet;
    m_impl->geometry = GeometryOgr::ToOgr(geometry);
    if (!m_impl->geometry)
        throw platform::Error(errors::kInvalidArgument, "platform::geometry",
                              "The geometry cannot be prepared for tests.");
    // Without GEOS's prepared geometries every test falls back on the plain predicates.
    m_impl->prepared = OGRCreatePreparedGeometry(OGRGeometry::ToHandle(m_impl->geometry.get()));
}

// Defined here because unique_ptr needs the complete Impl to delete it.
PreparedGeometry::~PreparedGeometry() = default;

bool PreparedGeometry::Contains(const Point& point) const
{
    // A point outside the envelope is rejected without any conversion.
    if (m_shape.IsEmpty() || !m_shape.GetEnvelope().Contains(point))
        return false;
    return Contains(Geometry::MakePoint(point));
}

bool PreparedGeometry::Contains(const Geometry& other) const
{
    if (m_shape.IsEmpty() || other.IsEmpty())
        return false;
    QuietCplErrors quiet;
    const auto right = GeometryOgr::ToOgr(other);
    if (m_impl->prepared)
        return OGRPreparedGeometryContains(m_impl->prepared, OGRGeometry::ToHandle(right.get()));
    return m_impl->geometry->Contains(right.get());
}

bool PreparedGeometry::Intersects(const Geometry& other) const
{
    if (m_shape.IsEmpty() || other.IsEmpty() ||
        !m_shape.GetEnvelope().Intersects(other.GetEnvelope()))
        return false;
    QuietCplErrors quiet;
    const auto right = GeometryOgr::ToOgr(other);
    if (m_impl->prepared)
        return OGRPreparedGeometryIntersects(m_impl->prepared, OGRGeometry::ToHandle(right.get()));
    return m_impl->geometry->Intersects(right.get());
}

} // namespace platform::geometry
