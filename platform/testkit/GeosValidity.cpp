/*
 * Hands WKT to GEOS and returns its answer as a plain string or number. Both public functions pass
 * a lambda to one helper, which owns the context and the geometry around the call.
 */
#include "platform/testkit/GeosValidity.h"

#include <geos_c.h>
#include <memory>
#include <stdexcept>

namespace platform::testkit
{
namespace
{

struct Context {
    GEOSContextHandle_t handle = GEOS_init_r();
    ~Context() { GEOS_finish_r(handle); }
};

// The result must not point into the geometry or context, as both are gone when it reaches the
// caller.
template <class Use> auto WithGeometry(const std::string& wkt, Use&& use)
{
    Context context;
    GEOSGeometry* geometry = GEOSGeomFromWKT_r(context.handle, wkt.c_str());
    if (!geometry)
        throw std::runtime_error("GEOS cannot read " + wkt.substr(0, 60));
    auto result = use(context.handle, geometry);
    GEOSGeom_destroy_r(context.handle, geometry);
    return result;
}

} // namespace

std::string GeosValidity(const std::string& wkt)
{
    return WithGeometry(wkt, [](GEOSContextHandle_t handle, const GEOSGeometry* geometry) {
        char* reason = GEOSisValidReason_r(handle, geometry);
        std::string text = reason ? reason : "no answer";
        // The text belongs to GEOS, so it is copied before being freed.
        GEOSFree_r(handle, reason);
        return text;
    });
}

double GeosArea(const std::string& wkt)
{
    return WithGeometry(wkt, [](GEOSContextHandle_t handle, const GEOSGeometry* geometry) {
        // No area is negative, so -1 shows that GEOS gave no value.
        double area = -1.0;
        GEOSArea_r(handle, geometry, &area);
        return area;
    });
}

} // namespace platform::testkit
