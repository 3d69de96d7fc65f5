// Conversions between our geometry values and OGR's: private to the platform (platform/gdb
// stores and reads shapes through them without a well-known-binary copy in between).
#pragma once

#include "platform/geometry/Geometry.h"

#include <memory>
#include <ogr_geometry.h>

namespace platform::geometry
{

class GeometryOgr
{
  public:
    static std::unique_ptr<OGRGeometry> ToOgr(const Geometry& geometry);
    /// Converts, keeping only the parts of one dimension: the asked one, or the highest present.
    /// An empty result takes the type of the dimension asked (or `emptyType`).
    static Geometry FromOgr(const OGRGeometry* geometry, Dimension dimension = Dimension::Natural,
                            GeometryType emptyType = GeometryType::Null);
    /// As FromWkb would read the geometry's well-known binary.
    static Geometry FromOgrAsStored(const OGRGeometry& geometry);
    /// Canonical ring order and orientation for polygons.
    static void Normalise(Geometry& polygon);
};

/// Sets a quiet CPL error handler for its lifetime, so failures reach us as return codes and
/// CPLGetLastErrorMsg() instead of the console.
class QuietCplErrors
{
  public:
    QuietCplErrors();
    ~QuietCplErrors();
    QuietCplErrors(const QuietCplErrors&) = delete;
    QuietCplErrors& operator=(const QuietCplErrors&) = delete;
};

} // namespace platform::geometry
