#pragma once

#include <string>

namespace platform::raster
{

/// A raster's coordinate system: its WKT text and the linear unit of its coordinates. An empty
/// WKT means "unknown"; its unit then counts as metres.
struct SpatialReference {
    std::string wkt;
    bool projected = false;
    std::string linearUnitName = "metre";
    double metresPerUnit = 1.0;

    /// Reads the unit and kind from WKT text (through OGR). Throws platform::Error when the text is
    /// not a coordinate system.
    static SpatialReference FromWkt(const std::string& wkt);
    /// From an EPSG code, e.g. 32633. Throws platform::Error for an unknown code.
    static SpatialReference FromEpsg(int code);

    /// The factor that turns elevations given in units of zMetresPerUnit metres into the
    /// horizontal unit of this reference (1 for metres over metres, 0.3048 for feet over metres).
    double ZUnitFactor(double zMetresPerUnit = 1.0) const { return zMetresPerUnit / metresPerUnit; }
};

} // namespace platform::raster
