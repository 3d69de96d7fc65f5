/*
 * Builds a SpatialReference from WKT text or an EPSG code by way of OGR. Both entry points call
 * EnsureGdal before they touch OGR, throw when the import fails, and leave the kind and unit to
 * Describe.
 */
#include "platform/raster/SpatialReference.h"

#include "platform/com/Error.h"
#include "platform/raster/GdalHandles.h"

#include <ogr_spatialref.h>

namespace platform::raster
{
namespace
{

SpatialReference Describe(const OGRSpatialReference& srs, std::string wkt)
{
    SpatialReference result;
    result.wkt = std::move(wkt);
    result.projected = srs.IsProjected();
    // A system that is neither projected, local nor geographic, such as a geocentric one, keeps
    // the defaults "metre" and 1.0.
    if (result.projected || srs.IsLocal()) {
        const char* unit = nullptr;
        result.metresPerUnit = srs.GetLinearUnits(&unit);
        // The name's memory belongs to srs, so it is copied into the result.
        result.linearUnitName = unit ? unit : "metre";
    } else if (srs.IsGeographic()) {
        const char* unit = nullptr;
        srs.GetAngularUnits(&unit);
        result.linearUnitName = unit ? unit : "degree";
        // A degree of latitude; only the Z-unit factor uses it.
        result.metresPerUnit = 111319.49079327357;
    }
    return result;
}

} // namespace

SpatialReference SpatialReference::FromWkt(const std::string& wkt)
{
    // Unknown is a valid answer, not an error, so empty text never reaches the import.
    if (wkt.empty())
        return SpatialReference{};
    detail::EnsureGdal();
    OGRSpatialReference srs;
    if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE)
        throw Error(errors::kInvalidArgument, "platform::raster",
                    "The text is not a coordinate system: " + wkt.substr(0, 80));
    return Describe(srs, wkt);
}

SpatialReference SpatialReference::FromEpsg(int code)
{
    detail::EnsureGdal();
    OGRSpatialReference srs;
    if (srs.importFromEPSG(code) != OGRERR_NONE)
        throw Error(errors::kNotFound, "platform::raster",
                    "EPSG code " + std::to_string(code) + " is not a known coordinate system.");
    char* text = nullptr;
    srs.exportToWkt(&text);
    std::string wkt = text ? text : "";
    // exportToWkt allocates the text and leaves it to the caller, who must release it with CPLFree
    // once it is copied.
    CPLFree(text);
    return Describe(srs, wkt);
}

} // namespace platform::raster
