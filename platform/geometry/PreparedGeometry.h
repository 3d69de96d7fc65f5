#pragma once

#include "platform/geometry/Geometry.h"

#include <memory>

namespace platform::geometry
{

/// A geometry made ready for many tests against it: its edges are indexed once, so that each
/// test takes time in the logarithm of its vertices instead of converting the whole geometry
/// again. For the tests of many points or lines against one large polygon.
class PreparedGeometry
{
  public:
    /// Throws platform::Error when the geometry cannot be converted.
    explicit PreparedGeometry(const Geometry& geometry);
    ~PreparedGeometry();
    PreparedGeometry(const PreparedGeometry&) = delete;
    PreparedGeometry& operator=(const PreparedGeometry&) = delete;

    const Geometry& Shape() const noexcept { return m_shape; }
    /// The point lies in the interior of the geometry (not on its boundary).
    bool Contains(const Point& point) const;
    bool Contains(const Geometry& other) const;
    bool Intersects(const Geometry& other) const;

  private:
    struct Impl;
    Geometry m_shape;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::geometry
